#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Incremental SHA-256 over OpenSSL's EVP interface.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, size_t size);
    // The digest as 64 lower-case hexadecimal digits. Call once.
    std::string finishHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};
