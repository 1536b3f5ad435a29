// The main page's variables and the values its rows compute in every pass.
#include "app/page1.h"
#include "app/page1_traces.h"

uint8_t MB3, MB4, MB5, MB6, MB7, MB8, MB9, MB10, MB11, MB12, MB13, MB14, MB15;
int8_t MB21 = 0, MB22 = 0;
uint8_t MB27, MB88, MB89, MB111;
int16_t page1_switch34 = TAB_S11;
int32_t contin = 0;
int32_t dove = 0;
// Starting values only: a press on panel11 replaces both with limits taken from its width.
int32_t lungo = 800, max = 800;
int32_t MD666 = 0, MD667 = 0, MD668 = 0;
varunion VAR1;
float global_scala = 0;

namespace {
// Clamps on each call without changing quale, so an index beyond the sweep reads the last point:
// with 101 points, 150 gives element 100.
float* at_marker(float* array)
{
    return &array[clamp_marker(quale)];
}
}  // namespace

void* page1_ros_at(int)
{
    return at_marker(vna_s11_ros);
}
void* page1_s11_phase_at(int)
{
    return at_marker(vna_s11_fase);
}
void* page1_s11_mag_at(int)
{
    return at_marker(vna_s11_mag);
}
void* page1_s21_phase_at(int)
{
    return at_marker(vna_s21_fase);
}
void* page1_s21_db_at(int)
{
    return at_marker(vna_s21_db);
}
void* page1_z_re_at(int)
{
    return at_marker(vna_z_re);
}
void* page1_z_im_at(int)
{
    return at_marker(vna_z_im);
}

const char* page1_status_caption(int)
{
    // Static so the returned pointer stays valid after the call; the next call overwrites the
    // text.
    static char snapshot[VNA_STATUS_SIZE];
    vna_get_status(snapshot, sizeof snapshot);
    return snapshot;
}

void page1_before_combo_box()
{
    global_scala = 0;
}
