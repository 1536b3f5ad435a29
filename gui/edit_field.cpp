// The edit field's conversion of a confirmed entry into the bound value, by kind.
#include "gui/edit_field.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "gui/text_entry.h"

namespace {

// NaN compares false with both limits, so it needs its own test. With m = 0, an entry of 5 gives
// infinity and is stored as FLT_MAX, while 0 / 0 becomes 0.
float saturate_real(float v)
{
    if (std::isnan(v)) return 0.0f;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return v;
}

long long integer(double v, long long lo, long long hi)
{
    return saturate_ll(v, lo, hi);
}

}  // namespace

int edit_store_entry(varunion& v, int kind, int d, float m)
{
    // Only the low four bits select the kind; higher bits are ignored.
    switch (kind & 0x0F) {
        case Byte:
            v.Byte = static_cast<int8_t>(integer(input_num(d) / m, INT8_MIN, INT8_MAX));
            return 1;
        case Aux1:
            // Clamped as unsigned, then kept as the same bits in the signed member: 200 is stored
            // as -56, so readers must cast back to uint8_t.
            v.Byte = static_cast<int8_t>(static_cast<uint8_t>(integer(input_num(d) / m, 0, UINT8_MAX)));
            return 1;
        case Word:
            v.Word = static_cast<int16_t>(integer(input_num(d) / m, INT16_MIN, INT16_MAX));
            return 1;
        case Aux2:
            v.Word = static_cast<int16_t>(static_cast<uint16_t>(integer(input_num(d) / m, 0, UINT16_MAX)));
            return 1;
        case Dword:
            // Divided in double because float cannot hold every 32-bit integer: 16777217 would
            // become 16777216.
            v.Dword = static_cast<int32_t>(integer(input_dnum(d) / static_cast<double>(m), INT32_MIN, INT32_MAX));
            return 1;
        case Aux3:
            v.Dword = static_cast<int32_t>(
                static_cast<uint32_t>(integer(input_dnum(d) / static_cast<double>(m), 0, UINT32_MAX)));
            return 1;
        case Real:
            // Clamped before round_n so that it gets a finite number, and again after it so that a
            // finite one is stored.
            v.Real = saturate_real(round_n(saturate_real(input_num(0) / m), d));
            return 1;
        case Aux4: {
            const auto q = static_cast<float>(input_dnum(0) / static_cast<double>(m));
            // Narrowing to float limits Aux4 to float precision.
            v.Double = saturate_real(round_n(saturate_real(q), d));
            return 1;
        }
        case String:
        case Label:
            // Passing the text as an argument keeps a typed % literal.
            std::snprintf(v.String, sizeof v.String, "%.*s", VAR_STRING_COPY, edit_string);
            return 1;
        default:
            return 0;
    }
}
