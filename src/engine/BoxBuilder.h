#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Builds MP4/QuickTime boxes in memory, big-endian, with the size of each
// open box filled in when it is closed.
class BoxBuilder {
public:
    void u8(uint8_t value) { bytes_.push_back(value); }
    void u16(uint16_t value);
    void u32(uint32_t value);
    void u64(uint64_t value);
    void fourCC(std::string_view code);
    void raw(const uint8_t* data, size_t length) { bytes_.insert(bytes_.end(), data, data + length); }
    void raw(const std::vector<uint8_t>& data) { raw(data.data(), data.size()); }

    // Opens a box (32-bit size); every open box must be closed in reverse order.
    void open(std::string_view type);
    // A full box: its version and 24-bit flags follow the header.
    void openFull(std::string_view type, uint8_t version, uint32_t flags = 0);
    void close();

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};
