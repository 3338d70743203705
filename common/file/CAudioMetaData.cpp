/*
 * Holds one fixed-capacity CMultiString for each of the nine fields, created once in the
 * constructor and never replaced, so GetStringPtr, ClearAll and CopyAll always find every slot
 * filled; the picture path is kept apart as a plain wide string.
 */
#include "common/file/CAudioMetaData.h"

#include <cstdlib>
#include <cstring>

CAudioMetaData::CAudioMetaData()
{
    for (auto& field : m_fields)
        field = std::make_unique<CMultiString>(kFieldCapacity);
}

CAudioMetaData::~CAudioMetaData() = default;

CMultiString* CAudioMetaData::GetStringPtr(int i)
{
    if (i < 0 || i >= kNumFields)
        return nullptr;
    return m_fields[i].get();
}

void CAudioMetaData::SetAttachedPicture(const wchar_t* path)
{
    m_picturePath = path != nullptr ? path : L"";
}

void CAudioMetaData::ClearAll()
{
    for (auto& field : m_fields)
        field->Clear();
    m_picturePath.clear();
}

void CAudioMetaData::CopyAll(const CAudioMetaData* other)
{
    if (other == nullptr || other == this)
        return;
    for (int i = 0; i < kNumFields; ++i)
        m_fields[i]->SetString(other->m_fields[i]->GetReadPtrWChar(), -1, true);
    m_picturePath = other->m_picturePath;
}

int CAudioMetaData::GetRecDateYear()
{
    CMultiString* date = m_fields[kRecDate].get();
    if (date->GetStringLengthChar() < 4)
        return -1;
    // Four characters plus a terminator for atoi. A start such as "0000" or "abcd" yields 0, which
    // is reported as -1, like a date shorter than four characters.
    char year[5] = {};
    std::memcpy(year, date->GetReadPtrChar(), 4);
    const int value = std::atoi(year);
    return value < 1 ? -1 : value;
}
