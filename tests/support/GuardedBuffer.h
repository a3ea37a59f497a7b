#pragma once
// A byte buffer that ends right before an inaccessible page, so that reading or writing
// one byte past its end faults at once, in any build.

#include <cstddef>
#include <cstdint>
#include <vector>

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size, uint8_t fill = 0);
    explicit GuardedBuffer(const std::vector<uint8_t>& bytes);
    GuardedBuffer(const uint8_t* bytes, size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return m_pData; }
    const uint8_t* data() const { return m_pData; }
    size_t size() const { return m_nSize; }
    uint32_t length() const { return uint32_t(m_nSize); }
    std::vector<uint8_t> Bytes() const { return {m_pData, m_pData + m_nSize}; }

private:
    uint8_t* m_pMapping = nullptr;
    size_t m_nMapped = 0;
    uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
};
