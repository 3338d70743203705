#pragma once

#include "library/util/CTextUtil.h"
#include "library/vextal_juce/CZJEResource.h"

#include <juce_core/juce_core.h>

// The short spelling of a localized text for code that sets many captions and
// messages: a file says `using CZJEText::Text;` once and writes Text("Key").
// And the form in which the views draw and lay out every text.
namespace CZJEText
{
// The text of key from the current resources (CZJEResource::GetText); empty
// while no resources exist or when no string table has the key.
inline juce::String Text(const char* key)
{
    return CZJEResource::GetText(key);
}

// text as the views draw it: in its composed form (CTextUtil::Composed), so
// that a name copied from a Mac (カ and U+3099) draws as ガ, not as カ with
// its sound mark in a cell of its own beside it. What is stored (a song's
// name, a path) stays as it is: only its drawing changes. A text of
// characters below U+0300 alone, composed already, is text itself.
inline juce::String Composed(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p >= 0x0300)
            return juce::String::fromUTF8(CTextUtil::Composed(text.toStdString()).c_str());
    return text;
}
} // namespace CZJEText
