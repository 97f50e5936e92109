/*
 * Appends big-endian fields to one growing byte vector. open() writes a zero size and stacks its
 * offset; close() pops the latest offset and patches the size in there.
 */
#include "engine/BoxBuilder.h"

#include <stdexcept>

void BoxBuilder::u16(uint16_t value)
{
    u8(static_cast<uint8_t>(value >> 8));
    u8(static_cast<uint8_t>(value));
}

void BoxBuilder::u32(uint32_t value)
{
    u16(static_cast<uint16_t>(value >> 16));
    u16(static_cast<uint16_t>(value));
}

void BoxBuilder::u64(uint64_t value)
{
    u32(static_cast<uint32_t>(value >> 32));
    u32(static_cast<uint32_t>(value));
}

void BoxBuilder::fourCC(std::string_view code)
{
    // A shorter code is padded with spaces and a longer one cut, keeping the field at four bytes.
    for (size_t i = 0; i < 4; ++i)
        u8(i < code.size() ? static_cast<uint8_t>(code[i]) : ' ');
}

void BoxBuilder::open(std::string_view type)
{
    open_.push_back(bytes_.size());
    u32(0);
    fourCC(type);
}

void BoxBuilder::openFull(std::string_view type, uint8_t version, uint32_t flags)
{
    open(type);
    u32(static_cast<uint32_t>(version) << 24 | (flags & 0xFFFFFF));
}

void BoxBuilder::close()
{
    const size_t start = open_.back();
    open_.pop_back();
    // The size includes the header: an empty box gets 8, an empty full box 12.
    const uint64_t size = bytes_.size() - start;
    // A header over 4 GiB would need the 64-bit form; no header we build comes near.
    if (size > UINT32_MAX)
        throw std::length_error("box too large");
    for (int i = 0; i < 4; ++i)
        bytes_[start + i] = static_cast<uint8_t>(size >> (8 * (3 - i)));
}
