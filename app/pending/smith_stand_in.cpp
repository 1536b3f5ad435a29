// Stand-ins for the Smith chart's hooks while the chart (page1_smith.cpp) is not in the tree.
void page1_bitmap1_onentry() {}
void page1_bitmap1_onmousepress() {}
void page1_panel7_onentry() {}
