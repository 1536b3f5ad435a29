// The page loop: passes, the hit test, touch events, the draw decision and repaint regions.
#include "gui/page_loop.h"

#include "gui/engine_state.h"

void Loadpage(form_fn) {}
void Gopage(form_fn) {}
void edit_page() {}
void edit_page_init() {}
void edit_page_loop() {}
void do_page() {}
int v_inke()
{
    return 0;
}
int v_inkey()
{
    return 0;
}
void sub_onclick() {}
void sub_ondraw() {}
void sub_onrepaint() {}
void sub_onend() {}
int _se_dentro()
{
    return 0;
}
uint32_t var_checksum(int)
{
    return 0;
}
uint32_t obj_checksum()
{
    return 0;
}
uint32_t obj_checksum2()
{
    return 0;
}
void _ridisegna_questa_area(int, int, int) {}
void _ridisegna_solo_inclusi(int, int, int) {}
