# Our change to the framework's text/juce_String.cpp: every juce::String made
# from UTF-8 bytes holds well-formed UTF-8.
#
# Why: the framework takes bytes for UTF-8 without checking them, and its
# String sizes the copy of such bytes by decoding them but then copies the
# bytes themselves. A byte that does not belong where it stands decodes as
# the end of the text (0x80, or 0xC0 before an ASCII letter), so the rest of
# the bytes is written past the block sized for them: a file name such as
# "a\x80bcdefghijklmnopqrstuvwxyz.wav", read by the framework's directory
# iterator (juce_linux_CommonFile.cpp, String (CharPointer_UTF8 (d_name))),
# or an argument given to String::fromUTF8 corrupted the heap. Names and
# arguments are bytes, not always UTF-8 (other systems, old tools, archives
# leave Latin-1 and code page 1252 names behind).
#
# What: the bytes are checked in one pass before they are copied. Well-formed
# text is copied as it is; otherwise each maximal ill-formed part (the
# longest start of a sequence that could still have been whole, or one stray
# byte) becomes U+FFFD, as Unicode recommends and as CTextUtil::
# ReplaceInvalidUTF8 does in our own code (the framework cannot call our
# library, so the rule is written out again here). This covers the String
# constructors from CharPointer_UTF8 (alone, with a limit of characters, a
# range), from std::string and StringRef, String::fromUTF8, operator+= of
# UTF-8 text, appendCharPointer of a String's character type, and the bytes
# of a StringRef that replaceSection, replace, replaceCharacters and
# repeatedString copy. A limit of characters counts each replaced part as
# the one character it becomes; text ends at its first zero byte, as before.
# A StringRef made from bytes is still read as it is where nothing is copied
# (comparisons, searches) and by the other files of the framework
# (StringArray::joinIntoString copies its separator as it is): our code
# hands those text, never bytes from outside.
#
# Only juce_String.cpp changes: the headers are read by all our code from the
# framework's own folder, and a header changed in one copy only would give
# two definitions of one inline function. The header's templates that decode
# UTF-8 (appendCharPointer of another character type, CharPointer_UTF8's
# operator++) are safe once every String holds well-formed text.
#
# How: cmake/JuceModules.cmake reads the framework's juce_String.cpp, calls
# vextal_mend_juce_string on its text and writes the result into its copy of
# the module. Each edit names an anchor, a text of the file that must occur
# exactly once, and what replaces it; an anchor that is missing or repeated
# (a new version of the framework) stops the configuration, so that the
# framework is never built without the change.

# Replaces the one occurrence of anchor in the variable text_var with
# replacement; stops the configuration when there is none or more than one.
# The edits are written with line feeds; in a file whose lines end in CR LF
# (Debian's copy does) they are matched and written with CR LF.
function(vextal_juce_string_edit text_var anchor replacement)
  string(FIND "${${text_var}}" "\r\n" crlf)
  if(NOT crlf EQUAL -1)
    string(REPLACE "\n" "\r\n" anchor "${anchor}")
    string(REPLACE "\n" "\r\n" replacement "${replacement}")
  endif()
  string(FIND "${${text_var}}" "${anchor}" first)
  string(FIND "${${text_var}}" "${anchor}" last REVERSE)
  if(first EQUAL -1)
    message(FATAL_ERROR "cmake/JuceStringUtf8Patch.cmake: juce_String.cpp no longer holds the text\n"
      "${anchor}\nThe framework changed: look at its String anew and update the edits.")
  endif()
  if(NOT first EQUAL last)
    message(FATAL_ERROR "cmake/JuceStringUtf8Patch.cmake: juce_String.cpp holds the text\n"
      "${anchor}\nmore than once: make the anchor longer.")
  endif()
  string(REPLACE "${anchor}" "${replacement}" text "${${text_var}}")
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

function(vextal_mend_juce_string text_var)
  set(text "${${text_var}}")

  # The rule, and the String's one way of making text from UTF-8 bytes.
  vextal_juce_string_edit(text [==[
//==============================================================================
class StringHolderUtils
{
public:
    using CharPointerType = StringHolder::CharPointerType;
    using CharType        = StringHolder::CharType;
]==] [==[
//==============================================================================
// Added by Vextal's build (cmake/JuceStringUtf8Patch.cmake): UTF-8 bytes are
// checked before they are copied into a String, each maximal ill-formed part
// replaced by U+FFFD, so that a String holds well-formed UTF-8 whatever bytes
// it was made from.
struct StringUTF8Mending
{
    static_assert (std::is_same<String::CharPointerType, CharPointer_UTF8>::value,
                   "The String's text is taken to be UTF-8");

    static constexpr size_t unlimited = std::numeric_limits<size_t>::max();

    // The length of the well-formed sequence at s, of which at most available
    // bytes are read; 0 when it is ill-formed, maximalPart then being the
    // length of its maximal ill-formed part (at least 1). A byte is read only
    // when those before it continue the sequence, so a zero byte ends the
    // reading.
    static size_t sequenceLength (const uint8* s, size_t available, size_t& maximalPart) noexcept
    {
        maximalPart = 1;
        const auto lead = s[0];

        if (lead < 0x80)
            return 1;

        size_t length = 0;
        uint8 low = 0x80, high = 0xbf;  // the range of the second byte

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low  = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low  = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
        {
            return 0;
        }

        for (size_t i = 1; i < length; ++i)
        {
            if (i >= available || s[i] < (i == 1 ? low : 0x80) || s[i] > (i == 1 ? high : 0xbf))
            {
                maximalPart = i;
                return 0;
            }
        }

        return length;
    }

    // How much of the text is taken, and what it becomes.
    struct Extent
    {
        size_t numSourceBytes = 0;  // read from the text
        size_t numBytes = 0;        // of the mended text, without a terminator
        bool wellFormed = true;
    };

    // The text runs to its first zero byte, maxBytes bytes or maxChars
    // characters, whichever comes first; a replaced part is one character.
    static Extent measure (const char* text, size_t maxBytes, size_t maxChars) noexcept
    {
        Extent e;
        auto* s = reinterpret_cast<const uint8*> (text);

        for (size_t numChars = 0; numChars < maxChars && e.numSourceBytes < maxBytes
                                    && s[e.numSourceBytes] != 0; ++numChars)
        {
            size_t maximalPart = 0;
            const auto length = sequenceLength (s + e.numSourceBytes, maxBytes - e.numSourceBytes, maximalPart);

            if (length > 0)
            {
                e.numSourceBytes += length;
                e.numBytes += length;
            }
            else
            {
                e.numSourceBytes += maximalPart;
                e.numBytes += 3;
                e.wellFormed = false;
            }
        }

        return e;
    }

    static bool isWellFormed (const char* text) noexcept
    {
        return measure (text, unlimited, unlimited).wellFormed;
    }

    // Writes the measured text, mended, to dest (extent.numBytes bytes, no
    // terminator).
    static void write (char* dest, const char* text, const Extent& extent) noexcept
    {
        if (extent.wellFormed)
        {
            memcpy (dest, text, extent.numSourceBytes);
            return;
        }

        auto* s = reinterpret_cast<const uint8*> (text);

        for (size_t i = 0; i < extent.numSourceBytes;)
        {
            size_t maximalPart = 0;
            const auto length = sequenceLength (s + i, extent.numSourceBytes - i, maximalPart);

            if (length > 0)
            {
                memcpy (dest, text + i, length);
                dest += length;
                i += length;
            }
            else
            {
                memcpy (dest, "\xef\xbf\xbd", 3);
                dest += 3;
                i += maximalPart;
            }
        }
    }
};

//==============================================================================
class StringHolderUtils
{
public:
    using CharPointerType = StringHolder::CharPointerType;
    using CharType        = StringHolder::CharType;

    // UTF-8 text as a String's text, mended (see StringUTF8Mending::measure).
    static CharPointerType createFromUTF8 (const char* text, size_t maxBytes, size_t maxChars)
    {
        if (text == nullptr)
            return CharPointerType (emptyString.text);

        const auto extent = StringUTF8Mending::measure (text, maxBytes, maxChars);

        if (extent.numBytes == 0)
            return CharPointerType (emptyString.text);

        auto dest = createUninitialisedBytes (extent.numBytes + sizeof (CharType));
        StringUTF8Mending::write (dest.getAddress(), text, extent);
        dest.getAddress()[extent.numBytes] = 0;
        return dest;
    }

    // UTF-8 text is taken by these rather than by the templates below, which
    // size the copy by decoding and then copy the bytes as they are.
    static CharPointerType createFromCharPointer (const CharPointer_UTF8 text)
    {
        return createFromUTF8 (text.getAddress(), StringUTF8Mending::unlimited, StringUTF8Mending::unlimited);
    }

    static CharPointerType createFromCharPointer (const CharPointer_UTF8 text, size_t maxChars)
    {
        return createFromUTF8 (text.getAddress(), StringUTF8Mending::unlimited, maxChars);
    }
]==])

  # A range of UTF-8 text was copied as it was.
  vextal_juce_string_edit(text [==[
    static CharPointerType createFromCharPointer (const CharPointerType start, const CharPointerType end)
    {
        if (start.getAddress() == nullptr || start.isEmpty())
            return CharPointerType (emptyString.text);

        auto numBytes = (size_t) (reinterpret_cast<const char*> (end.getAddress())
                                   - reinterpret_cast<const char*> (start.getAddress()));
        auto dest = createUninitialisedBytes (numBytes + sizeof (CharType));
        memcpy (dest.getAddress(), start, numBytes);
        dest.getAddress()[numBytes / sizeof (CharType)] = 0;
        return dest;
    }
]==] [==[
    static CharPointerType createFromCharPointer (const CharPointerType start, const CharPointerType end)
    {
        if (start.getAddress() == nullptr || end.getAddress() <= start.getAddress())
            return CharPointerType (emptyString.text);

        const auto numBytes = (size_t) (reinterpret_cast<const char*> (end.getAddress())
                                         - reinterpret_cast<const char*> (start.getAddress()));
        return createFromUTF8 (start.getAddress(), numBytes, StringUTF8Mending::unlimited);
    }
]==])

  # std::string (and the numbers' digits) went through a decoding that stops
  # at the first ill-formed byte.
  vextal_juce_string_edit(text [==[
    static CharPointerType createFromFixedLength (const char* const src, const size_t numChars)
    {
        auto dest = createUninitialisedBytes (numChars * sizeof (CharType) + sizeof (CharType));
        CharPointerType (dest).writeWithCharLimit (CharPointer_UTF8 (src), (int) (numChars + 1));
        return dest;
    }
]==] [==[
    static CharPointerType createFromFixedLength (const char* const src, const size_t numBytes)
    {
        return createFromUTF8 (src, numBytes, StringUTF8Mending::unlimited);
    }
]==])

  # Appending (operator+= of UTF-8 text comes here) copied the bytes as they
  # were.
  vextal_juce_string_edit(text [==[
    if (extraBytesNeeded > 0)
    {
        auto byteOffsetOfNull = getByteOffsetOfEnd();
        preallocateBytes ((size_t) extraBytesNeeded + byteOffsetOfNull);

        auto* newStringStart = addBytesToPointer (text.getAddress(), (int) byteOffsetOfNull);
        memcpy (newStringStart, startOfTextToAppend.getAddress(), (size_t) extraBytesNeeded);
        CharPointerType (addBytesToPointer (newStringStart, extraBytesNeeded)).writeNull();
    }
]==] [==[
    if (extraBytesNeeded > 0)
    {
        const auto extent = StringUTF8Mending::measure (startOfTextToAppend.getAddress(),
                                                        (size_t) extraBytesNeeded,
                                                        StringUTF8Mending::unlimited);

        if (extent.numBytes == 0)
            return;

        auto byteOffsetOfNull = getByteOffsetOfEnd();
        preallocateBytes (extent.numBytes + byteOffsetOfNull);

        auto* newStringStart = addBytesToPointer (text.getAddress(), (int) byteOffsetOfNull);
        StringUTF8Mending::write (newStringStart, startOfTextToAppend.getAddress(), extent);
        CharPointerType (addBytesToPointer (newStringStart, (int) extent.numBytes)).writeNull();
    }
]==])

  # A StringRef's bytes were copied as they were.
  vextal_juce_string_edit(text [==[
String String::repeatedString (StringRef stringToRepeat, int numberOfTimesToRepeat)
{
]==] [==[
String String::repeatedString (StringRef stringToRepeat, int numberOfTimesToRepeat)
{
    if (! StringUTF8Mending::isWellFormed (stringToRepeat.text.getAddress()))
        return repeatedString (String (stringToRepeat), numberOfTimesToRepeat);

]==])
  vextal_juce_string_edit(text [==[
String String::replaceSection (int index, int numCharsToReplace, StringRef stringToInsert) const
{
]==] [==[
String String::replaceSection (int index, int numCharsToReplace, StringRef stringToInsert) const
{
    if (! StringUTF8Mending::isWellFormed (stringToInsert.text.getAddress()))
        return replaceSection (index, numCharsToReplace, String (stringToInsert));

]==])

  # replace steps over what it inserted by the StringRef's own count of
  # characters, which is not the count of the mended text: text holding what
  # it replaces was found again and again, without end. replaceCharacters
  # took characters out of the StringRef by stepping over its bytes, past
  # the end of a sequence cut short.
  vextal_juce_string_edit(text [==[
String String::replace (StringRef stringToReplace, StringRef stringToInsert, const bool ignoreCase) const
{
]==] [==[
String String::replace (StringRef stringToReplace, StringRef stringToInsert, const bool ignoreCase) const
{
    if (! StringUTF8Mending::isWellFormed (stringToInsert.text.getAddress()))
        return replace (stringToReplace, String (stringToInsert), ignoreCase);

]==])
  vextal_juce_string_edit(text [==[
String String::replaceCharacters (StringRef charactersToReplace, StringRef charactersToInsertInstead) const
{
]==] [==[
String String::replaceCharacters (StringRef charactersToReplace, StringRef charactersToInsertInstead) const
{
    if (! StringUTF8Mending::isWellFormed (charactersToInsertInstead.text.getAddress()))
        return replaceCharacters (charactersToReplace, String (charactersToInsertInstead));

]==])

  # Bytes that are not UTF-8 are mended now, not refused.
  vextal_juce_string_edit(text [==[
            jassert (CharPointer_UTF8::isValidString (buffer, bufferSizeBytes));
]==] "")

  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()
