// sim_faults.h — misbehaviour on request, for testing the host.
//
//   name[:k]   default  what the analyzer does
//   late:ms      600    answers the identification only after ms milliseconds
//   wrong:b      0x31   answers the identification with byte b instead of 0x32
//   noid          -     never answers the identification
//   stop:k        0     delivers only k records after each sweep set-up (a FIFO read that
//                       crosses k is answered short), then answers no FIFO read at all
//   garbage:k     8     after every k real records, one extra record of 32 random bytes
//   junk:k        1     k random bytes unasked in front of every FIFO answer (out of step)
//   repeat:k      4     after every k real records, the last point again (measured anew)
//   range:k       4     after every k real records, one extra record whose point number is
//                       at or beyond the number of points (cycling n, 2001, 65535)
//   drop:i        1     point i is never delivered
//   close:k      16     after k records of a sweep, the line is closed (the pty goes away)
//   hold:ms     510     the last byte of every FIFO answer follows the rest ms milliseconds later
//
// Record counts start again at every sweep set-up (a write to register 0x30). "Real records"
// are the records of the sweep's points, in order; extra records do not count as real.
//
//   vnasim_fault_set faults = {};
//   vnasim_parse_faults("late:700,repeat:3", &faults);   // adds to the set
//   vnasim_fault_active(&faults, VNASIM_FAULT_LATE, &k);
#pragma once
#include <cstddef>
#include <cstdint>

enum vnasim_fault_kind {
    VNASIM_FAULT_LATE,
    VNASIM_FAULT_WRONG,
    VNASIM_FAULT_NOID,
    VNASIM_FAULT_STOP,
    VNASIM_FAULT_GARBAGE,
    VNASIM_FAULT_JUNK,
    VNASIM_FAULT_REPEAT,
    VNASIM_FAULT_RANGE,
    VNASIM_FAULT_DROP,
    VNASIM_FAULT_CLOSE,
    VNASIM_FAULT_HOLD,
    VNASIM_FAULT_COUNT,
};

struct vnasim_fault_set {
    bool on[VNASIM_FAULT_COUNT];
    std::uint32_t k[VNASIM_FAULT_COUNT];
};

// Parses "name[:k][,name[:k]]..." into *set (adding); "none" clears the set.
// 1 on success; on failure *set is unchanged.
int vnasim_parse_faults(const char* text, vnasim_fault_set* set);
// 1 and *k set when the fault is on.
int vnasim_fault_active(const vnasim_fault_set* set, vnasim_fault_kind kind, std::uint32_t* k);
// Writes the set as text that vnasim_parse_faults reads back ("none" when empty).
void vnasim_format_faults(const vnasim_fault_set* set, char* out, std::size_t size);
