// page1.h — the main page: its form record, the variables its objects are bound to, and its
// hooks. The page itself is the table in page1.cpp (one row per object, registration order).
//
//   Loadpage(form_page1);     // winmain: records made
//   MB21 = MB21_ROS; MB22 = MB22_OFF;
//   Gopage(form_page1);       // runs until Shutdown (Escape) or EXIT
//   page1->panel11->width     // handlers reach the objects through the record
//
// The port selector (Co1, app/Combo_box.h) and the file dialog (Dialog1, app/OpenDialog.h) are
// components placed by the table. The Smith chart's hooks are app/page1_smith.h's; the trace
// panels' work is app/page1_traces.h's. Main thread only, like the page engine.
#pragma once

#include <cstdint>

#include "analysis/rlc.h"
#include "gui/engine_state.h"
#include "instrument/vna_quesmar.h"

// The upper (MB21) and lower (MB22) S11 trace: 0 magnitude, 1 phase, 2 dB, 3 standing-wave
// ratio; the lower one also 4 = off.
constexpr int8_t MB21_ROS = 3;
constexpr int8_t MB22_OFF = 4;
constexpr int MB21_CHOICES = 4;
constexpr int MB22_CHOICES = 5;
constexpr int16_t TAB_S11 = 1, TAB_S21 = 2, TAB_RLC = 3;

// The form record: the page's own object, its root, one pointer per object.
struct page1_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ *label0, *connect, *disconnect, *panel3, *lstart, *estart, *lstop, *estop, *lpoints, *epoints, *panel1;
    OBJ *cal_short, *cal_load, *cal_isol, *cal_thru, *cal_done, *cal_save, *cal_recall, *scan, *abort, *lacquired;
    OBJ *status, *cal_open, *panel2, *checkbox1, *checkbox2, *checkbox3, *checkbox4, *checkbox5, *button1;
    OBJ *eacquired, *checkbox6, *panel4, *button2, *button3, *panel5, *panel6, *bitmap1, *panel7, *label1;
    OBJ *panel8, *panel9, *label2, *label3, *panel10, *panel11, *panel12, *edit4, *panel13, *label5, *panel14;
    OBJ *label6, *bitmap2, *panel15, *label4, *panel16, *panel17, *label8, *label7, *label9, *edit2, *edit3;
    OBJ *edit5, *edit6, *edit7, *edit8, *edit9, *checkbox7, *button4, *panel18, *button5, *panel19, *bitmap3;
    OBJ *edit11, *label10, *bitmap4, *label11, *label12, *label13, *label15, *edit13, *panel20, *label16;
    OBJ *button6, *checkbox8, *edit1, *label18, *panel21, *bitmap6, *label17, *bitmap5, *label14;
};
extern page1_Struct* page1;

void form_page1();
void page1_Body(void** page);
void page1_Fork(void** page);

// Bound variables of the page (the instrument's and the analysis' are in their headers).
extern uint8_t MB3, MB4, MB5, MB6, MB7, MB8, MB9, MB10, MB11, MB12, MB13, MB14, MB15;  // buttons
extern int8_t MB21, MB22;                                                              // trace selections
extern uint8_t MB27, MB88, MB89, MB111;                                                // panels' dummy bytes
extern int16_t page1_switch34;                                                         // the selected tab, 1 .. 5
extern int32_t contin;                                                                 // "continue": repeat sweeps
extern int32_t dove;                                                                   // cursor x in the readout strip
extern int32_t lungo, max;           // the strip's usable width and the cursor's limit
extern int32_t MD666, MD667, MD668;  // last trace press, upper and lower plot results
extern varunion VAR1;                // the variable of objects bound to none
extern float global_scala;           // cleared before the port selector is placed

// The readouts' addresses: the arrays at the marker, kept inside the points.
void* page1_ros_at(int);
void* page1_s11_phase_at(int);
void* page1_s11_mag_at(int);
void* page1_s21_phase_at(int);
void* page1_s21_db_at(int);
void* page1_z_re_at(int);
void* page1_z_im_at(int);
// The status line: a snapshot of vna_status taken once per pass.
const char* page1_status_caption(int);
void page1_before_combo_box();

// Hooks (page1_handlers.cpp).
void page1_onfirst();
void page1_onentry();
void page1_connect_onmousedown();
void page1_disconnect_onmousedown();
void page1_cal_open_onmousedown();
void page1_cal_short_onmousedown();
void page1_cal_load_onmousedown();
void page1_cal_isol_onmousedown();
void page1_cal_thru_onmousedown();
void page1_cal_done_onmousedown();
void page1_cal_save_onmousedown();
void page1_cal_recall_onmousedown();
void page1_scan_onmousedown();
void page1_abort_onmousedown();
void page1_button1_onmousedown();
void page1_estart_onclick();
void page1_estop_onclick();
void page1_epoints_onclick();
void page1_panel13_onmousedown();
void page1_panel14_onmousedown();
void page1_label5_onentry();
void page1_label6_onentry();
void page1_label2_onentry();
void page1_label2_oncreate();
void page1_label3_onentry();
void page1_panel2_onentry();
void page1_panel8_onentry();
void page1_panel9_onentry();
void page1_panel16_onentry();
void page1_panel17_onentry();
void page1_panel8_onmousepress();
void page1_panel9_onmousepress();
void page1_panel16_onmousepress();
void page1_panel17_onmousepress();
void page1_panel11_onmousepress();
void page1_panel12_onentry();
void page1_edit4_onentry();
void page1_bitmap3_onentry();
void page1_edit11_onentry();
void page1_label10_onentry();
void page1_label15_onentry();
void page1_edit13_onentry();
void page1_panel21_onentry();
