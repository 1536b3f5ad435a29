// bench_display.h — one headless display of the design size for every benchmark.
//
//   bench::display();   // first call: 1024 × 600 canvas through the headless back end
#pragma once

namespace bench {
void display();
}
