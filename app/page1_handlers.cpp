// The main page's hooks (page1_<object>_<event>): what the operator's touches do.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "analysis/rlc.h"
#include "app/Combo_box.h"
#include "app/OpenDialog.h"
#include "app/browser_rules.h"
#include "app/page1.h"
#include "app/page1_traces.h"
#include "app/screenshot.h"
#include "app/sim_port.h"
#include "app/startup.h"
#include "gui/engine_state.h"
#include "instrument/vna_quesmar.h"
#include "platform/field_io.h"
#include "runtime/timers.h"

namespace {
constexpr int CAL_WAIT_MS = 500;  // between the two commands of a save or a recall
constexpr int KEY_TICK = 3;
constexpr float CAL_DIALOG_SCALE = 0.6f;
constexpr uint8_t CAL_DIALOG_FLAGS = 8;  // the up button does nothing
constexpr const char* CAL_FILE_TYPE = "*.cal";
constexpr const char* SAVE_TITLE = "   Save file";
constexpr const char* LOAD_TITLE = "   Load file";
constexpr const char* DEFAULT_PORT_TEXT = "COM3";
constexpr const char* DEVICE_PREFIX = "/dev/";
constexpr int CURSOR_TOP_START = 16, CURSOR_TOP_LATER = 2, CURSOR_SETTLE_PASSES = 30;

// A touch on a sweep field forgets the calibration, but never under the device task's feet:
// while it acquires, the clear waits for the next pass in which the task is idle.
bool calibration_clear_pending = false;

void clear_calibration_when_idle()
{
    if (!calibration_clear_pending) return;
    if (vna_command.load() != 0 || vna_state.load() == VNA_STATE_BUSY) return;
    vna_clear_calibration();
    calibration_clear_pending = false;
}

void forget_calibration()
{
    calibration_clear_pending = true;
    clear_calibration_when_idle();
}

void post_standard(int command)
{
    sim_port_hold_standard(command);
    vna_post_command(command);
}

// The file dialog of the calibration buttons; 1 with the chosen name in Dialog1->FileName.
int run_cal_dialog(const char* title)
{
    if (Dialog1 == nullptr || Dialog1->Execute == nullptr) return 0;  // not placed by a pass yet
    std::snprintf(Dialog1->FileType, sizeof Dialog1->FileType, "%s", CAL_FILE_TYPE);
    Dialog1->FileName[0] = '\0';
    std::snprintf(Dialog1->Title, sizeof Dialog1->Title, "%s", title);
    Dialog1->Scala = CAL_DIALOG_SCALE;
    Dialog1->FullScreen = CAL_DIALOG_FLAGS;
    return Dialog1->Execute();
}

// The marker's place in the readout strip for the index a trace or the chart gave.
void place_marker(int index)
{
    MD666 = quale = clamp_marker(index);
    dove = marker_cursor_x(quale, page1->panel11->width);
}
}  // namespace

void page1_onfirst()
{
    const char* text = DEFAULT_PORT_TEXT;
    if (vna_port_device[0] != '\0')
        text = std::strncmp(vna_port_device, DEVICE_PREFIX, std::strlen(DEVICE_PREFIX)) == 0
                   ? vna_port_device + std::strlen(DEVICE_PREFIX)
                   : vna_port_device;
    combo_box_set_items(Co1, &text, 1, COMBO_NO_SELECTION);
}

void page1_onentry()
{
    vna_f_start = vna_mhz_to_hz(f_start.load());
    vna_f_stop = vna_mhz_to_hz(f_stop.load());
    clear_calibration_when_idle();
    screenshot_serve();
}

void page1_connect_onmousedown()
{
    vna_post_command(VNA_CMD_CONNECT);
}
void page1_disconnect_onmousedown()
{
    vna_post_command(VNA_CMD_DISCONNECT);
}
void page1_cal_open_onmousedown()
{
    post_standard(VNA_CMD_CAL_OPEN);
}
void page1_cal_short_onmousedown()
{
    post_standard(VNA_CMD_CAL_SHORT);
}
void page1_cal_load_onmousedown()
{
    post_standard(VNA_CMD_CAL_LOAD);
}
void page1_cal_isol_onmousedown()
{
    post_standard(VNA_CMD_CAL_ISOL);
}
void page1_cal_thru_onmousedown()
{
    post_standard(VNA_CMD_CAL_THRU);
}
void page1_cal_done_onmousedown()
{
    vna_post_command(VNA_CMD_CAL_APPLY);
}

void page1_cal_save_onmousedown()
{
    v_tik(KEY_TICK);
    if (vna_state.load() != VNA_STATE_CONNECTED) return;
    if (!run_cal_dialog(SAVE_TITLE)) return;
    char name[VNA_CAL_FILE_NAME_SIZE];
    if (!cal_save_name(name, sizeof name, Dialog1->FileName)) return;
    std::memcpy(vna_cal_file, name, std::strlen(name) + 1);
    vna_post_command(VNA_CMD_CAL_APPLY);
    waitms(CAL_WAIT_MS);
    vna_post_command(VNA_CMD_CAL_SAVE);
}

void page1_cal_recall_onmousedown()
{
    v_tik(KEY_TICK);
    if (vna_state.load() != VNA_STATE_CONNECTED) return;
    const int chosen = run_cal_dialog(LOAD_TITLE);
    char name[VNA_CAL_FILE_NAME_SIZE];
    if (chosen && cal_recall_name(name, sizeof name, Dialog1->FileName)) {
        std::memcpy(vna_cal_file, name, std::strlen(name) + 1);
        vna_post_command(VNA_CMD_CAL_RECALL);
    }
    waitms(CAL_WAIT_MS);
    // A failed recall leaves the task in its error state with the reason as status text;
    // computing now would only replace that text with "Connect Quesmar first".
    if (!chosen || vna_state.load() == VNA_STATE_CONNECTED) vna_post_command(VNA_CMD_CAL_APPLY);
}

void page1_scan_onmousedown()
{
    // The identification reads the previous sweep (and its impedances, derived here, since the
    // traces derive only while it is published); a sweep still running is rewriting it.
    if (vna_arrays_readable()) {
        vna_derive_s11();
        rlc_identify();
    }
    vna_data_valid.store(0, std::memory_order_release);
    vna_post_command(VNA_CMD_SCAN);
}

void page1_abort_onmousedown()
{
    vna_abort = 1;
    contin = 0;
}

void page1_button1_onmousedown()
{
    std::fflush(nullptr);
    _exit(0);
}

void page1_estart_onclick()
{
    forget_calibration();
}
void page1_estop_onclick()
{
    forget_calibration();
}
void page1_epoints_onclick()
{
    forget_calibration();
}

void page1_panel13_onmousedown()
{
    MB21 = static_cast<int8_t>((MB21 + 1) % MB21_CHOICES);
}
void page1_panel14_onmousedown()
{
    MB22 = static_cast<int8_t>((MB22 + 1) % MB22_CHOICES);
}
void page1_label5_onentry()
{
    me->caption = selector_caption(MB21, false);
}
void page1_label6_onentry()
{
    me->caption = selector_caption(MB22, true);
}
void page1_label2_onentry()
{
    me->caption = trace_name(MB21);
}
void page1_label3_onentry()
{
    me->caption = trace_name(MB22);
}
void page1_label2_oncreate() {}
void page1_panel2_onentry() {}

void page1_panel8_onentry()
{
    plot_upper_s11();
}
void page1_panel9_onentry()
{
    plot_lower_s11();
}
void page1_panel16_onentry()
{
    plot_s21_phase();
}
void page1_panel17_onentry()
{
    if (!plot_s21_gain()) return;
    if (contin) page1_scan_onmousedown();
}

void page1_panel8_onmousepress()
{
    place_marker(MD667);
}
void page1_panel16_onmousepress()
{
    place_marker(MD667);
}
void page1_panel9_onmousepress()
{
    place_marker(MD668);
}
void page1_panel17_onmousepress()
{
    place_marker(MD668);
}

void page1_panel11_onmousepress()
{
    const strip_marker m = marker_from_strip(mouse_x - x_x + 20, me->width);
    lungo = m.usable;
    dove = m.dove;
    max = m.limit;
    quale = m.index;
}

void page1_panel12_onentry()
{
    static int passes = 0;
    me->left = static_cast<int16_t>(dove);
    if (passes <= CURSOR_SETTLE_PASSES) ++passes;
    me->top = passes > CURSOR_SETTLE_PASSES ? CURSOR_TOP_LATER : CURSOR_TOP_START;
}

void page1_edit4_onentry()
{
    quale = clamp_marker(quale);
    if (vna_arrays_readable()) vna_update_ffreq();
}

// The RLC tab: the identified part while two identifications agree, else the probe pictures.
void page1_bitmap3_onentry()
{
    visible(me, rlc_ok);
    if (vna_data_valid.load(std::memory_order_acquire)) page1_scan_onmousedown();
}
void page1_label10_onentry()
{
    me->caption = rlc_display_scale(me->caption);
    visible(me, rlc_ok);
}
void page1_edit11_onentry()
{
    me->decimals = static_cast<uint8_t>(rlc_display_decimals(rlc_valx));
    visible(me, rlc_ok);
}
void page1_label15_onentry()
{
    visible(me, rlc_ok);
}
void page1_edit13_onentry()
{
    visible(me, rlc_ok);
}
void page1_panel21_onentry()
{
    visible(me, !rlc_ok);
}
