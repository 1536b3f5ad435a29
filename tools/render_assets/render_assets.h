// render_assets.h — `render-assets OUTDIR`: every built-in image and font sample as PNG.
//
// Images are written as OUTDIR/<NAME>.png (e.g. SMITHBLACK400_ICO.png); a strip of several
// frames is one file with its frames side by side, as the image is stored. Transparent pixels
// (value 4) are fully transparent; inverting pixels (value 32) show as 50 % grey.
// Font samples are written by render_font_samples (font_samples.cpp).
#pragma once

// Writes the font samples into outdir; 0 on success.
int render_font_samples(const char* outdir);

// Writes the built-in images into outdir; 0 on success.
int render_builtin_images(const char* outdir);
