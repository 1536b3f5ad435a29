// ttf_captions.h — TrueType font names per nesting level and the caption hooks TTF()/TTF_FONT().
//
// The three names are DEFAULOLD, DEFAULT and the current level's DEFA entry (truetype.h);
// a name without '.' gets ".ttf" appended. The current object comes from caption_object_source
// (caption_measure.h).
//
//   USE_FONT("DejaVuSerif");       // this level and its children draw captions in TrueType
//   SET_FONT("cour", 24);          // only for objects with a proportional or custom font
//   void page1_label3_ondraw() { TTF(); }        // caption in TrueType, object's own drawing hidden
//   TTF_FONT("default18");         // font "default.ttf", size 18
#pragma once

void SET_FONT(const char* name, int size);
void USE_FONT(const char* name);
void zoom(int n);
void TTF_SIZE(int n);
int TTF();
int TTF_FONT(const char* font_and_size);

// The type functions' steps: take the parent level's name on entry, store this level's on exit,
// and (for fonts above 6) normalise DEFAULT into the three names.
void ttf_level_enter(int level);
void ttf_level_leave(int level);
void ttf_level_font_step();
