#pragma once

// Helpers for the tests of the windows and views: the folder where drawn
// windows are saved as PNG files, a check that a drawing shows something, a
// check that labels draw their texts whole, and scoped settings of the
// resource folder and the user's language.

#include "library/vextal_juce/linux/CZJEResourceFolder.h"
#include "tests/support/TestDeadline.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace uitest
{
// "output" beside the test program, created on first use. Tests that draw a
// window or dialog save it here so that a reader can look at it.
inline juce::File OutputFolder()
{
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("output");
    folder.createDirectory();
    return folder;
}

// Writes image as OutputFolder()/<name>.png; returns the file.
inline juce::File SavePng(const juce::Image& image, const juce::String& name)
{
    const juce::File file = OutputFolder().getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

// The number of distinct colours in image, counted up to limit.
inline int CountColours(const juce::Image& image, int limit = 16)
{
    juce::Array<juce::uint32> seen;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
    {
        for (int x = 0; x < data.width; ++x)
        {
            seen.addIfNotAlreadyThere(data.getPixelColour(x, y).getARGB());
            if (seen.size() >= limit)
                return seen.size();
        }
    }
    return seen.size();
}

// A drawing that shows something: valid, not empty and not one flat colour.
inline bool IsDrawn(const juce::Image& image)
{
    return image.isValid() && image.getWidth() > 0 && image.getHeight() > 0 && CountColours(image, 3) >= 3;
}

// Whether two pictures have the same size and the same pixels.
inline bool SamePixels(const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Every label shown below root draws its text whole at its own font: on one
// line, the text fits the width inside the label's border (a wider text is
// drawn squeezed, or in a smaller font than the labels beside it), and no
// label reaches over a combo box, whose edge its text would touch. Labels
// tall enough for two lines and the combo boxes' own labels are left out.
inline void ExpectLabelsFit(juce::Component& root)
{
    std::vector<juce::Label*> labels;
    std::vector<juce::ComboBox*> boxes;
    std::function<void(juce::Component&)> collect = [&](juce::Component& c)
    {
        for (juce::Component* child : c.getChildren())
        {
            if (!child->isVisible())
                continue;
            if (auto* box = dynamic_cast<juce::ComboBox*>(child))
                boxes.push_back(box);
            else if (auto* label = dynamic_cast<juce::Label*>(child))
                labels.push_back(label);
            else
                collect(*child);
        }
    };
    collect(root);
    for (juce::Label* label : labels)
    {
        const juce::String text = label->getText();
        if (text.isEmpty())
            continue;
        juce::LookAndFeel& look = label->getLookAndFeel();
        const juce::Font font = look.getLabelFont(*label);
        const juce::Rectangle<int> inside =
            look.getLabelBorderSize(*label).subtractedFrom(label->getLocalBounds());
        if (static_cast<float>(inside.getHeight()) >= 2.0f * font.getHeight())
            continue;
        EXPECT_LE(font.getStringWidthFloat(text), static_cast<float>(inside.getWidth()))
            << '"' << text << "\" in " << inside.getWidth() << " pixels at " << font.getHeight();
        const juce::Rectangle<int> bounds = root.getLocalArea(label, label->getLocalBounds());
        for (juce::ComboBox* box : boxes)
        {
            EXPECT_FALSE(bounds.intersects(root.getLocalArea(box, box->getLocalBounds())))
                << '"' << text << "\" reaches over the combo box " << box->getName();
        }
    }
}

// Sets an environment variable for the life of the object: to text, or to
// bytes as they are (which need not be UTF-8; null unsets the variable).
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const juce::String& value)
        : ScopedEnvironment(name, value.toRawUTF8())
    {
    }
    ScopedEnvironment(const char* name, const char* bytes) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (bytes != nullptr)
            setenv(name, bytes, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old.has_value())
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// The user's preferred language for the life of the object: LANGUAGE, which
// the language lookup reads first.
class ScopedLanguage : public ScopedEnvironment
{
public:
    explicit ScopedLanguage(const juce::String& language) : ScopedEnvironment("LANGUAGE", language) {}
};

// The resource folder the default lookup uses, for the life of the object.
class ScopedResourceRoot
{
public:
    explicit ScopedResourceRoot(const juce::File& root) { CZJEResourceFolder::SetDefaultRoot(root); }
    ~ScopedResourceRoot() { CZJEResourceFolder::SetDefaultRoot(juce::File()); }
    ScopedResourceRoot(const ScopedResourceRoot&) = delete;
    ScopedResourceRoot& operator=(const ScopedResourceRoot&) = delete;
};

// Runs the message loop for about ms milliseconds.
inline void Pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// Runs the message loop until done() is true, or timeoutMs has passed or
// the test's deadline has come (tests/support/TestDeadline.h); returns
// done(). The loop runs at least once. The default is long: a loaded machine
// can take a minute to show a window or give it the focus, and a wait for a
// state that comes ends when it comes.
template <typename Predicate>
bool PumpUntil(Predicate done, int timeoutMs = 60000)
{
    const auto end = vxtest::WaitEnd(std::chrono::milliseconds(timeoutMs));
    do
    {
        if (done())
            return true;
        Pump(10);
    } while (vxtest::TestClock::now() < end);
    return done();
}

// Runs the message loop until everything posted before the call has been
// handled (messages run in the order posted); false if that took longer
// than timeoutMs (or past the test's deadline).
inline bool Drain(int timeoutMs = 60000)
{
    bool ran = false;
    juce::MessageManager::callAsync([&ran] { ran = true; });
    return PumpUntil([&ran] { return ran; }, timeoutMs);
}
} // namespace uitest
