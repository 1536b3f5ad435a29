// pictures.h — the drawing of every built-in image.
//
// Each painter draws its picture at the given size and returns the pixels in values the
// encoding can hold (4 where the picture is transparent), row after row.
#pragma once

#include <cstdint>
#include <vector>

using picture = std::vector<uint32_t>;
using painter = picture (*)(int w, int h, int encoding);

picture draw_smith_chart(int w, int h, int encoding);    // SMITHBLACK400_ICO
picture draw_rlc_symbols(int w, int h, int encoding);    // RLC1_ICO, three frames
picture draw_rlc_bridge(int w, int h, int encoding);     // RLC_BRIDGE_ICO
picture draw_smd_chip(int w, int h, int encoding);       // CCC_ICO
picture draw_smd_probe(int w, int h, int encoding);      // AAAA_ICO
picture draw_panel_picture(int w, int h, int encoding);  // PANELS_ICO
picture draw_title_buttons(int w, int h, int encoding);  // BC1_ICO
picture draw_pointer(int w, int h, int encoding);        // M1_ICO
picture draw_up_folder(int w, int h, int encoding);      // ICON1_ICO
picture draw_icon_folder(int w, int h, int encoding);    // BDIR_ICO
picture draw_icon_file(int w, int h, int encoding);      // BFILE_ICO
picture draw_icon_batch(int w, int h, int encoding);     // BATCH_ICO
picture draw_icon_bitmap(int w, int h, int encoding);    // BMP_ICO
picture draw_icon_binary(int w, int h, int encoding);    // COM_ICO
picture draw_icon_document(int w, int h, int encoding);  // DOC_ICO
picture draw_icon_program(int w, int h, int encoding);   // EXE_ICO
picture draw_icon_text(int w, int h, int encoding);      // TXT_ICO
picture draw_key_face(int w, int h, int encoding);       // T1_ICO, T1B_ICO
picture draw_bar_left(int w, int h, int encoding);       // T2_ICO, T2B_ICO
picture draw_bar_middle(int w, int h, int encoding);     // T3_ICO, T3B_ICO
picture draw_bar_right(int w, int h, int encoding);      // T4_ICO, T4B_ICO
