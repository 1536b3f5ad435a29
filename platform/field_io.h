// field_io.h — start-up of the field I/O (GPIO registers, Broadcom peripherals) and the key tick.
//
// The panel's board maps its GPIO block through /dev/gpiomem; where that device is absent
// (desktops, CI) both calls do nothing and report 0. The key tick is silent here.
//
//   gpio_map();          // 1 when the GPIO block is mapped
//   bcm_init();          // 1 when the peripheral access is ready
//   v_tik(2);            // key tick (silent)
#pragma once

constexpr const char* GPIO_DEVICE = "/dev/gpiomem";

int gpio_map();
int bcm_init();
void gpio_unmap();
void v_tik(int kind);
