/*
 * Opens a file and keeps it only when its first four bytes pass the PNG check, returning 0 then
 * and 2 otherwise.
 */
#include "common/file/CPngFileRead.h"

#include "library/util/CImageUtil.h"

namespace
{
constexpr uint32_t kPngHeadSize = 4;
} // namespace

CPngFileRead::CPngFileRead() = default;

CPngFileRead::~CPngFileRead() = default;

int CPngFileRead::OpenFile(const wchar_t* path)
{
    uint8_t head[kPngHeadSize] = {};
    uint32_t got = 0;
    if (!OpenAndReadHead(path, head, kPngHeadSize, &got))
        return 2;
    if (CImageUtil::IsPNG(head, got))
        return 0;
    CloseFile();
    return 2;
}
