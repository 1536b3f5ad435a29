// Fault names and their parameters.
#include "sim/sim_faults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One table of names drives both directions between fault text and a fault set. Parsing splits the
// text into items, looks each up in the table and records it in a working copy, which replaces the
// caller's set once the last item has passed. Formatting walks the same table, so it writes names
// the parser knows. The set's arrays are indexed by kind, so the rows may stand in any order.
struct fault_name {
    const char* name;
    vnasim_fault_kind kind;
    std::uint32_t default_k;
    bool takes_k;
    std::uint32_t min_k;  // smallest sensible k (a period of 0 would never advance)
};

constexpr fault_name fault_names[] = {
    {"late", VNASIM_FAULT_LATE, 600, true, 0},     {"wrong", VNASIM_FAULT_WRONG, 0x31, true, 0},
    {"noid", VNASIM_FAULT_NOID, 0, false, 0},      {"stop", VNASIM_FAULT_STOP, 0, true, 0},
    {"garbage", VNASIM_FAULT_GARBAGE, 8, true, 1}, {"junk", VNASIM_FAULT_JUNK, 1, true, 1},
    {"repeat", VNASIM_FAULT_REPEAT, 4, true, 1},   {"range", VNASIM_FAULT_RANGE, 4, true, 1},
    {"drop", VNASIM_FAULT_DROP, 1, true, 0},       {"close", VNASIM_FAULT_CLOSE, 16, true, 0},
    {"hold", VNASIM_FAULT_HOLD, 510, true, 0},
};

int parse_one(const char* text, vnasim_fault_set* set)
{
    char buf[48];
    if (std::strlen(text) >= sizeof buf) return 0;
    std::strcpy(buf, text);
    char* arg = std::strchr(buf, ':');
    if (arg) *arg++ = '\0';
    for (const fault_name& n : fault_names) {
        if (std::strcmp(buf, n.name) != 0) continue;
        std::uint32_t k = n.default_k;
        if (arg) {
            if (!n.takes_k || !*arg) return 0;
            char* end = nullptr;
            // Base 0 takes decimal, hex and octal, so wrong:0x41 and wrong:65 are the same, while
            // late:010 means 8 ms.
            const unsigned long long v = std::strtoull(arg, &end, 0);
            // strtoull accepts a minus sign and wraps the value, so the sign is refused by hand.
            if (*end || arg[0] == '-' || v > 0xFFFFFFFFull) return 0;
            k = static_cast<std::uint32_t>(v);
        }
        if (k < n.min_k) return 0;
        // 0x32 is the correct identity, so as a wrong answer it would be no fault at all.
        if (n.kind == VNASIM_FAULT_WRONG && (k > 0xFF || k == 0x32)) return 0;
        set->on[n.kind] = true;
        set->k[n.kind] = k;
        return 1;
    }
    return 0;
}

}  // namespace

int vnasim_parse_faults(const char* text, vnasim_fault_set* set)
{
    if (!text) return 0;
    vnasim_fault_set work = *set;
    char buf[256];
    if (std::strlen(text) >= sizeof buf) return 0;
    std::strcpy(buf, text);
    int items = 0;
    for (char *save = nullptr, *item = strtok_r(buf, ", ", &save); item; item = strtok_r(nullptr, ", ", &save)) {
        ++items;
        // Clears faults already in the caller's set too; none,late:5 leaves late alone.
        if (std::strcmp(item, "none") == 0) {
            work = vnasim_fault_set{};
            continue;
        }
        if (!parse_one(item, &work)) return 0;
    }
    if (items == 0) return 0;
    *set = work;
    return 1;
}

int vnasim_fault_active(const vnasim_fault_set* set, vnasim_fault_kind kind, std::uint32_t* k)
{
    if (!set->on[kind]) return 0;
    if (k) *k = set->k[kind];
    return 1;
}

void vnasim_format_faults(const vnasim_fault_set* set, char* out, std::size_t size)
{
    std::size_t used = 0;
    out[0] = '\0';
    for (const fault_name& n : fault_names) {
        // snprintf returns the length it wanted, so used can pass size; without this test size -
        // used would wrap.
        if (!set->on[n.kind] || used >= size) continue;
        const int w = n.takes_k
                          ? std::snprintf(out + used, size - used, "%s%s:%u", used ? "," : "", n.name, set->k[n.kind])
                          : std::snprintf(out + used, size - used, "%s%s", used ? "," : "", n.name);
        if (w > 0) used += static_cast<std::size_t>(w);
    }
    if (used == 0) std::snprintf(out, size, "none");
}
