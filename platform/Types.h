#pragma once
// The basic types and values of a Windows program, in the widths that program relies on.

#include <cstddef>
#include <cstdint>

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef size_t SIZE_T;

typedef void* LPVOID;
typedef BYTE* LPBYTE;
typedef const char* LPCSTR;
typedef char* LPSTR;

// A global block is reached only through its handle; a distinct type keeps the handle
// and the address that GlobalLock gives from being mixed up.
struct GlobalBlockHandle;
typedef GlobalBlockHandle* HGLOBAL;
// Local blocks are fixed: the handle is the block's address.
typedef void* HLOCAL;
