/*
 * Runs a fade-in by drawing a snapshot of the target in its place. The constructor records the
 * start centre, scale and per-millisecond rates, then hides the target behind zero alpha. Each
 * timer tick advances alpha, centre and scale by the measured elapsed time. finish restores the
 * target, signals the end and deletes the object. It is reached from the timer, from losing the
 * parent, or from the target's deletion.
 */
#include "library/zfc/CZfcFadeInProxy.h"

#include "library/zfc/CZfcFadeIn.h"

#include <algorithm>

CZfcFadeInProxy::CZfcFadeInProxy(juce::Component& target, int ms, int dx, int dy, float startScale)
    : m_target(&target)
{
    // At least 1 ms, so the rates below never divide by zero.
    const float duration = static_cast<float>(std::max(1, ms));
    // The picture starts offset by (-dx, -dy) and travels back: with ms 200 and dx 20, the centre
    // moves 0.1 px per ms.
    const auto bounds = target.getBounds().translated(-dx, -dy);
    // Taken before the target is made transparent, so the picture shows it fully drawn.
    m_snapshot = target.createComponentSnapshot(target.getLocalBounds(), true);
    m_alphaPerMs = 1.0f / duration;
    m_centreX = static_cast<float>(bounds.getCentreX());
    m_centreY = static_cast<float>(bounds.getCentreY());
    m_centreXPerMs = static_cast<float>(dx) / duration;
    m_centreYPerMs = static_cast<float>(dy) / duration;
    m_scale = startScale;
    // startScale 0.8 over 200 ms rises by 0.001 per ms, reaching 1 when alpha does.
    m_scalePerMs = (1.0f - startScale) / duration;

    setInterceptsMouseClicks(false, false);
    setBounds(bounds.withSizeKeepingCentre(juce::roundToInt(bounds.getWidth() * m_scale),
                                           juce::roundToInt(bounds.getHeight() * m_scale)));
    // Dereferences the parent without a check, hence the constructor's precondition.
    target.getParentComponent()->addAndMakeVisible(this);
    target.addComponentListener(this);
    // Transparent rather than hidden: a modal component that is hidden leaves
    // its modal state.
    target.setAlpha(0.0f);
    target.setVisible(true);
    startTimer(CZfcFadeIn::Interval(dx, dy));
}

CZfcFadeInProxy::~CZfcFadeInProxy()
{
    if (m_target != nullptr)
        m_target->removeComponentListener(this);
}

// A parent that goes (a window closed while a panel fades in) takes the fade
// with it; otherwise nothing would ever delete this once the message loop
// stops.
void CZfcFadeInProxy::parentHierarchyChanged()
{
    // The flag stops the removal inside finish from starting a second finish.
    if (getParentComponent() == nullptr && !m_finishing)
        finish();
}

void CZfcFadeInProxy::componentBeingDeleted(juce::Component& component)
{
    component.removeComponentListener(this);
    // Cleared first, so finish does not touch a component being destroyed.
    m_target = nullptr;
    finish();
}

void CZfcFadeInProxy::paint(juce::Graphics& g)
{
    g.setOpacity(std::clamp(m_alpha, 0.0f, 1.0f));
    g.drawImage(m_snapshot, getLocalBounds().toFloat());
}

void CZfcFadeInProxy::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // The first tick measures nothing, and a clock that went backwards counts as no time.
    const double elapsed = (m_lastTime == 0.0 || now < m_lastTime) ? 0.0 : now - m_lastTime;
    m_lastTime = now;
    m_alpha += static_cast<float>(elapsed) * m_alphaPerMs;
    if (m_alpha >= 1.0f)
    {
        finish();
        return;
    }
    moveOn(elapsed);
    repaint();
}

void CZfcFadeInProxy::moveOn(double elapsedMs)
{
    // A plain fade keeps its bounds and skips the resizing.
    if (m_centreXPerMs == 0.0f && m_centreYPerMs == 0.0f && m_scalePerMs == 0.0f)
        return;
    const float elapsed = static_cast<float>(elapsedMs);
    m_centreX += elapsed * m_centreXPerMs;
    m_centreY += elapsed * m_centreYPerMs;
    m_scale += elapsed * m_scalePerMs;
    // Sized from the snapshot image, so the size matches the picture as drawn.
    const int w = juce::roundToInt(static_cast<float>(m_snapshot.getWidth()) * m_scale);
    const int h = juce::roundToInt(static_cast<float>(m_snapshot.getHeight()) * m_scale);
    setBounds(
        juce::Rectangle<int>(w, h).withCentre({juce::roundToInt(m_centreX), juce::roundToInt(m_centreY)}));
}

void CZfcFadeInProxy::finish()
{
    m_finishing = true;
    stopTimer();
    // The target is made opaque before the proxy is removed, so no frame shows neither.
    setVisible(false);
    if (m_target != nullptr)
    {
        m_target->setAlpha(1.0f);
        m_target->setVisible(true);
    }
    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);
    if (m_target != nullptr)
    {
        m_target->getProperties().set(CZfcFadeIn::isCurrentlyFadingIn, false);
        m_target->postCommandMessage(CZfcFadeIn::FadeInEndMessage);
    }
    // Last step: nothing may use a member after this.
    delete this;
}
