// Field I/O start-up. Only the GPIO block is probed: without /dev/gpiomem there is no such
// hardware and every call is a no-op.
#include "platform/field_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace {
constexpr std::size_t GPIO_BLOCK = 4096;
std::atomic<void*> gpio_block{nullptr};
}  // namespace

int gpio_map()
{
    if (gpio_block.load() != nullptr) return 1;
    int fd = open(GPIO_DEVICE, O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) return 0;
    void* p = mmap(nullptr, GPIO_BLOCK, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return 0;
    gpio_block.store(p);
    return 1;
}

int bcm_init()
{
    return gpio_block.load() != nullptr ? 1 : 0;
}

void gpio_unmap()
{
    void* p = gpio_block.exchange(nullptr);
    if (p != nullptr) munmap(p, GPIO_BLOCK);
}

void v_tik(int) {}
