// widgets.h — the standard widget kinds of the page engine and the frames drawn around objects.
//
// A widget kind is a type function: no arguments, no result, registered with object() and
// called by the engine while the object is handled (me, me2, x_x, y_y, Var and the per-object
// attributes set). Each one takes over its parent's opacity and TrueType font name, raises the
// touch events through sub_onclick(), draws when the engine's draw decision says so, leaves a
// changed bound value in Var (the engine writes it back) and writes its hit rectangle with
// sub_onend() after drawing.
//
//   object(TPanel, page, page1_panel1_Body, 852, 208, &VAR1, NONE, 1, 2, "panel1");
//   object(TButton, page, page1_scan_Body, 408, 12, &MB13, Byte, 1, 0, caption);    // push
//   object(TButton, page, page1_button3_Body, 163, 1, &sel, Byte, 2, 1, "S21");     // selector
//   object(TCheckbox, page, page1_cb_Body, 96, 12, &have_open, Byte, 1, 0, "");     // toggle
//   object(TBitmap, page, page1_bitmap3_Body, 66, 76, &rlc, Byte, 1, 0, "bitmap3");  // strip
//   bevelxy(x, y, w, h, 2);   // frame of style me->align around a rectangle, 2 pixels out
//
// Flags bit 0 (obj_autorefresh) selects the selector mode of buttons and check boxes: the
// bound byte becomes the object's tag when it is touched, so buttons bound to one byte with
// different tags choose one value (and panels with switch_page show the matching page). In
// push mode a button's byte is 1 while it is held (from the second pass of the touch), a check
// box's byte toggles once per press.
//
// A label keeps its caption in its area: trailing blanks that do not fit in its width are not
// drawn (padding moves the text within the label, never out of it), text wider than the label
// starts at its left edge whatever the tag, and nothing is drawn outside its container's area
// (the area its container's repaint covers). A label of width 0 places its text by its left edge
// as the tag says (right-aligned text ends there), inside its container; a label of height 0
// takes no space and shows nothing.
//
// Frame styles (me->align): 0 sunken, 1 raised, 2 sunken double, 3 raised double, 4 outline in
// the border colour, 5 double outline, 6 and above none. The light colour is palette index 255,
// the dark one 73. Captions beginning with '$' name a BMP file in MyDir shown in place of the
// text; captions the bitmap fonts cannot show (or a TrueType font set on the level) are drawn
// in TrueType, falling back to the bitmap font when no TrueType font can be found.
//
// Files: gui/widgets/<kind>.cpp, one kind per file, each with the same sections in the same
// order (Includes, State, Constants, Helpers, Interface); common.cpp holds the steps they share.
// Main thread only, like the whole engine.
#pragma once

// The widget kinds (type functions for object()).
void TPanel();     // container: background, frame; repaints only when its area must be
void TLabel();     // text or image, aligned by tag (1 right, 2 centred, other left); see below
void TButton();    // push button, or selector button with flags bit 0
void TCheckbox();  // toggling check box, or radio box with flags bit 0
void TBitmap();    // one frame (the bound byte) of an image strip, optionally scaled

// Frames of style me->align around the current object (x_x, y_y, _dx, _dy) or a rectangle,
// b pixels out.
void bevel(int b);
void bevelxy(int x, int y, int w, int h, int b);

// Colours of the last frame drawn: top-and-left, bottom-and-right (palette indexes).
extern int __c1, __c2;

constexpr int BEVEL_LIGHT = 255;       // palette index of lit frame lines
constexpr int BEVEL_DARK = 73;         // palette index of shaded frame lines
constexpr int BEVEL_STYLE_NONE = 6;    // align values from here on draw no frame
constexpr int KEY_TICK_WIDGET = 3;     // v_tik kind sounded by the widgets
constexpr int CHECK_HIT_MARGIN = 5;    // a check box is touchable this far outside its rectangle
constexpr int CAPTION_GAP = 8;         // pixels between a check box and its caption
constexpr int SCALE_ONE_256 = 256;     // image scale 1:1, in 1/256
constexpr int TTF_MIN_SIZE_LABEL = 5;  // TrueType sizes below these take the font's nominal size
constexpr int TTF_MIN_SIZE_BUTTON = 12;

// Steps every widget kind shares (gui/widgets/common.cpp).
// Common start: parent's font name and opacity, _dx/_dy = size, _can_paint = 1, the font of a
// custom font's height, the object's font in the initial pass (select_font), the level font step.
void widget_start(bool select_font);
// On every way out: TRASPARENT back to 255 and the level's font name stored.
void widget_leave();
// Common end after drawing: widget_leave(), _dx/_dy −32 when disabled, sub_onend().
void widget_end();
// After sub_onclick() or a drawing hook: true when a hook ran a page that has ended (a dialog),
// and the widget must stop at once (everything but Var was left by that page); then it has
// done widget_leave().
bool widget_page_ended();
// Colour code of an index and its RGB companion (an RGB value above 255 takes precedence).
int widget_colour(int index, unsigned rgb);

// Captions of labels, buttons and check boxes. Sizes of '$' images come from MyDir (the working
// directory is never changed); the TrueType size of text is 0 × 0 when the bitmap font draws it.
struct caption_size {
    int w, h;
};
bool caption_is_image(const char* caption);
caption_size caption_image_size(const char* caption);
void caption_paint_image(const char* caption, int x, int y);
caption_size caption_ttf_size(const char* caption);
// Draws text in TrueType with its top-left corner at (x, y) when the caption asks for it
// (needs_ttf); returns the width drawn, 0 when the bitmap font must print it. min_size: _fonty
// below this takes the nominal size font_size. label: font 33 takes "default.ttf" for the
// level's names.
int caption_draw_ttf(const char* caption, int x, int y, int ink, int min_size, bool label);

// Areas. Every widget kind notes its screen rectangle for its nesting level when it starts, so a
// child finds its container's area one level up (false when the container is not a widget
// kind: a component or a custom object). A clip_guard keeps the canvas pixels of a box that lie
// outside an allowed area and puts them back after drawing: whatever was drawn there is undone.
// One guard at a time (the pixels are kept in one static buffer the size of the design canvas;
// a box with more pixels to keep is refused, and the caller then draws nothing).
struct widget_rect {
    int x, y, w, h;
};
void widget_note_area();
bool widget_parent_area(widget_rect* out);
class clip_guard {
public:
    bool keep(widget_rect box, widget_rect allowed);
    void restore();

private:
    widget_rect box_{}, allowed_{};
};

// Installs the engine's current object as the source of the caption code (caption_measure.h):
// str_dy(), TTF(), USE_FONT() and friends read the object from it. Done by every widget; call
// it yourself before measuring captions outside a widget.
void widgets_install_caption_source();
