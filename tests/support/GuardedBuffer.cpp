#include "support/GuardedBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

GuardedBuffer::GuardedBuffer(size_t size, uint8_t fill) : m_nSize(size)
{
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t dataPages = (size + page - 1) / page * page;
    m_nMapped = page + dataPages + page;          // guard, data, guard
    void* mapping = mmap(nullptr, m_nMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        std::abort();
    m_pMapping = static_cast<uint8_t*>(mapping);
    if (mprotect(m_pMapping, page, PROT_NONE) != 0 ||
        mprotect(m_pMapping + page + dataPages, page, PROT_NONE) != 0)
        std::abort();
    m_pData = m_pMapping + page + dataPages - size;   // the last byte touches the guard
    std::memset(m_pData, fill, size);
}

GuardedBuffer::GuardedBuffer(const uint8_t* bytes, size_t size) : GuardedBuffer(size)
{
    if (size)
        std::memcpy(m_pData, bytes, size);
}

GuardedBuffer::GuardedBuffer(const std::vector<uint8_t>& bytes) : GuardedBuffer(bytes.data(), bytes.size())
{
}

GuardedBuffer::~GuardedBuffer()
{
    munmap(m_pMapping, m_nMapped);
}
