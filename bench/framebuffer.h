// The screen of a private Xvfb started with -fbdir, straight from the file it
// keeps it in (an XWD image, mapped here): what the X server shows, read
// without a round trip to it.
#ifndef VELORIN_BENCH_FRAMEBUFFER_H
#define VELORIN_BENCH_FRAMEBUFFER_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace bench {

struct Framebuffer {
    const uint8_t *base = nullptr;
    size_t size = 0;
    const uint8_t *pixels = nullptr;
    uint32_t width = 0, height = 0, bytesPerLine = 0;

    bool Open(const std::string &path)
    {
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        struct stat st;
        fstat(fd, &st);
        size = st.st_size;
        void *map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED)
            return false;
        base = static_cast<const uint8_t *>(map);
        auto field = [&](int i) {
            const uint8_t *p = base + 4 * i;
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        if (field(1) != 7 || field(11) != 32)
            return false;
        width = field(4);
        height = field(5);
        bytesPerLine = field(12);
        pixels = base + field(0) + 12 * field(19);
        return true;
    }

    // 0xRRGGBB (Xvfb at depth 24 stores little-endian words, red in bits 16..23).
    uint32_t At(int x, int y) const
    {
        const volatile uint8_t *p = pixels + size_t(y) * bytesPerLine + 4 * size_t(x);
        return (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
};

} // namespace bench

#endif
