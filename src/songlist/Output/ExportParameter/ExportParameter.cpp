/*
 * Base of every export settings set: it keeps one selected position per choice parameter and one
 * text per text parameter, in two arrays sized once at construction and never resized. Values and
 * texts of choices are always read through the subclass's current choice lists, so they follow the
 * stored position. Each setter corrects the proposal through the subclass, stores it, optionally
 * tells listeners and the first bound view, then always calls resolveRestrictions, where a
 * subclass cascades into dependent parameters. Preferences go through the same getters and
 * setters, and bound views are owned here, one binding per control.
 */
#include "src/songlist/Output/ExportParameter/ExportParameter.h"

#include "library/util/CCheckUtil.h"
#include "library/zad/CZadPreferences.h"
#include "src/songlist/CVXPreferences.h"

#include <algorithm>

namespace Vextal
{
namespace
{
// A relative path never counts as a folder here, whether or not it would resolve to one.
bool IsExistingFolder(const juce::String& path)
{
    return juce::File::isAbsolutePath(path) && juce::File(path).isDirectory();
}
} // namespace

// A negative count gives a set with no parameters; every parameter starts with position -1
// (nothing selected) and an empty text.
ExportParameter::ExportParameter(int numParameters) : m_numParameters(std::max(0, numParameters))
{
    for (int i = 0; i < m_numParameters; ++i)
    {
        m_indices.add(-1);
        m_texts.add({});
    }
}

// Delegating first sizes both arrays, so copyValue's size check always passes; m_binders and
// m_lock start fresh for the copy.
ExportParameter::ExportParameter(const ExportParameter& other) : ExportParameter(other.m_numParameters)
{
    copyValue(other);
}

ExportParameter::~ExportParameter() = default;

bool ExportParameter::IsValidIndex(int index) const
{
    return index >= 0 && index < m_numParameters;
}

// ---------------------------------------------------------------------------
// Reading

int ExportParameter::getParameterIndex(int index) const
{
    // A text parameter or an index out of range fails the check and yields -1.
    if (!VX_CHECK(IsValidIndex(index) && getParameterType(index) == kTypeChoice))
        return -1;
    return m_indices[index];
}

int ExportParameter::getParameterValue(int index) const
{
    const juce::Array<int> choices = getIntChoices(index);
    const int selected = getParameterIndex(index);
    // Guards a position that is -1 or lies past a list that has since shrunk: position 3 with two
    // choices gives 0.
    return juce::isPositiveAndBelow(selected, choices.size()) ? choices[selected] : 0;
}

juce::String ExportParameter::getParameterText(int index) const
{
    switch (IsValidIndex(index) ? getParameterType(index) : kTypeInvalid)
    {
    case kTypeChoice:
        // A position of -1 reads past the array and comes back as an empty string.
        return getStringChoices(index)[m_indices[index]];
    case kTypeText:
        return m_texts[index];
    default:
        VX_CHECK(false);
        return {};
    }
}

// ---------------------------------------------------------------------------
// Changing

void ExportParameter::NotifyChanged(int index, bool notify)
{
    if (notify)
        notifyParameterChanged(index);
    // Runs with or without notice, and after the listeners, so dependents are adjusted only once
    // the change itself has been announced.
    resolveRestrictions(index);
}

void ExportParameter::notifyParameterChanged(int index)
{
    CallListeners([this, index](ExportParameterListener& l) { l.exportParameterChanged(this, index); });
    // Listeners hear first; the control is refreshed afterwards.
    updateBoundComponent(index);
}

bool ExportParameter::setParameterIndex(int index, int choice, bool notify)
{
    if (!VX_CHECK(IsValidIndex(index) && getParameterType(index) == kTypeChoice))
        return false;
    // fixToValidIndex may rewrite choice; a refusal leaves the old position and sends nothing.
    if (!fixToValidIndex(index, choice))
        return false;
    m_indices.set(index, choice);
    NotifyChanged(index, notify);
    return true;
}

bool ExportParameter::setParameterValue(int index, int value, bool notify)
{
    const int position = getIntChoices(index).indexOf(value);
    // With choices {44100, 48000}, the value 96000 is not found, so the current position is set
    // again, which re-runs correction, notice and resolveRestrictions.
    return setParameterIndex(index, position >= 0 ? position : getParameterIndex(index), notify);
}

bool ExportParameter::setParameterText(int index, const juce::String& text, bool notify)
{
    const int type = IsValidIndex(index) ? getParameterType(index) : kTypeInvalid;
    if (type == kTypeChoice)
    {
        const int position = getStringChoices(index).indexOf(text);
        // Only the first choice carrying that text is ever selected.
        return VX_CHECK(position >= 0) && setParameterIndex(index, position, notify);
    }
    if (!VX_CHECK(type == kTypeText))
        return false;
    // Works on a copy so the caller's string is left untouched.
    juce::String fixed = text;
    if (!fixToValidText(index, fixed))
        return false;
    m_texts.set(index, fixed);
    NotifyChanged(index, notify);
    return true;
}

void ExportParameter::copyValue(const ExportParameter& other)
{
    // Sets with a different parameter count take nothing.
    if (!VX_CHECK(other.m_numParameters == m_numParameters))
        return;
    m_indices = other.m_indices;
    m_texts = other.m_texts;
}

// ---------------------------------------------------------------------------
// Preferences

void ExportParameter::readPreferences(CZadPreferences& store)
{
    for (int i = 0; i < m_numParameters; ++i)
    {
        const juce::String key = getKeyName(i);
        if (key.isEmpty())
            continue;
        if (getParameterType(i) == kTypeChoice)
        {
            // The current value is the default, so a missing key still re-sets it with notice;
            // index order matters because earlier parameters' cascades can change the choices of
            // later ones.
            setParameterValue(i, store.ReadInteger(key.toRawUTF8(), getParameterValue(i)), true);
            continue;
        }
        const std::optional<juce::String> text = store.ReadString(key.toRawUTF8());
        // A stored empty text counts as missing.
        setParameterText(i, text.has_value() && text->isNotEmpty() ? *text : getParameterText(i), true);
    }
    readAdditionalPreferences(store);
}

void ExportParameter::WriteValue(int index, CZadPreferences& store)
{
    const juce::String key = getKeyName(index);
    if (key.isEmpty())
        return;
    if (getParameterType(index) == kTypeChoice)
        store.WriteInteger(key.toRawUTF8(), getParameterValue(index));
    else
        store.WriteString(key.toRawUTF8(), getParameterText(index));
}

void ExportParameter::writePreference(int index, CZadPreferences& store)
{
    if (!VX_CHECK(IsValidIndex(index)))
        return;
    WriteValue(index, store);
    // Each single write saves the store right away.
    store.Synchronize();
}

void ExportParameter::writePreferences(CZadPreferences& store)
{
    for (int i = 0; i < m_numParameters; ++i)
        WriteValue(i, store);
    writeAdditionalPreferences(store);
    // The loop writes without saving; the store is saved once at the end.
    store.Synchronize();
}

CZadPreferences* ExportParameter::applicationStore()
{
    CVXPreferences* store = CZfcSingleton<CVXPreferences>::GetInstance();
    // A missing or closed store yields null, so the wrappers below do nothing.
    return store != nullptr && store->IsOpen() ? store : nullptr;
}

void ExportParameter::readPreferences()
{
    if (CZadPreferences* store = applicationStore())
        readPreferences(*store);
}

void ExportParameter::writePreference(int index)
{
    if (CZadPreferences* store = applicationStore())
        writePreference(index, *store);
}

void ExportParameter::writePreferences()
{
    if (CZadPreferences* store = applicationStore())
        writePreferences(*store);
}

// ---------------------------------------------------------------------------
// Bound controls

bool ExportParameter::addBoundView(std::unique_ptr<BoundView> view)
{
    if (view == nullptr || !IsValidIndex(view->getIndex()) || view->getComponent() == nullptr)
        return false;
    // Dropping any earlier binding of the same control first keeps each control bound to at most
    // one parameter.
    unbindComponent(view->getComponent());
    m_binders.push_back(std::move(view));
    return true;
}

bool ExportParameter::unbindComponent(juce::Component* component)
{
    bool removed = false;
    // Walks backwards so erasing an entry does not shift the ones not yet visited.
    for (size_t i = m_binders.size(); i-- > 0;)
    {
        if (m_binders[i]->getComponent() == component)
        {
            m_binders.erase(m_binders.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    return removed;
}

ExportParameter::BoundView* ExportParameter::FirstBinder(int index) const
{
    for (const auto& binder : m_binders)
        if (binder->getIndex() == index)
            return binder.get();
    return nullptr;
}

void ExportParameter::updateBoundComponent(int index)
{
    // Only the first view bound to the index is refreshed, and listeners hear only when that
    // actually changed the control.
    if (BoundView* binder = FirstBinder(index))
        if (binder->updateParameter())
            notifyBoundComponentChanged(index, binder->getComponent());
}

void ExportParameter::updateEnablements(int index)
{
    if (BoundView* binder = FirstBinder(index))
        binder->updateEnablements();
}

void ExportParameter::updateChoices(int index)
{
    if (BoundView* binder = FirstBinder(index))
        binder->updateChoices();
}

void ExportParameter::notifyBoundComponentChanged(int index, juce::Component* component)
{
    CallListeners([this, index, component](ExportParameterListener& l)
                  { l.exportBoundComponentChangedInternally(this, index, component); });
}

// ---------------------------------------------------------------------------
// Helpers of the sets

juce::String ExportParameter::existingFolderOr(const juce::String& text, const juce::String& current,
                                               const juce::File& fallback)
{
    // The text is taken whole: any byte but "/" and zero may be in a name,
    // and a path runs to 4,095 bytes. (The framework's "legal" path drops
    // letters some other systems refuse and cuts the path at 1,024
    // characters, which named another folder.)
    if (IsExistingFolder(text))
        return juce::File(text).getFullPathName();
    // current is returned as given, without being made absolute.
    if (IsExistingFolder(current))
        return current;
    return fallback.getFullPathName();
}

int ExportParameter::firstEnabled(const juce::BigInteger& enablements)
{
    // Yields -1 when no bit is set, which callers treat as refusal.
    return enablements.findNextSetBit(0);
}
} // namespace Vextal
