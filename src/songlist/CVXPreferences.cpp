/*
 * Builds the application's preferences store: it installs an observer that hands each
 * settings-file write result to WriteFailureReporter as a settings write, then opens the store
 * under kApplicationId.
 */
#include "src/songlist/CVXPreferences.h"

#include "src/songlist/WriteFailureReporter.h"

CVXPreferences::CVXPreferences()
{
    SetWriteObserver(
        [](bool written, const juce::File& file, int error)
        {
            using Vextal::WriteFailureReporter;
            WriteFailureReporter::report(WriteFailureReporter::Kind::kSettings, written,
                                         file.getParentDirectory(), WriteFailureReporter::causeOf(error));
        });
    Open(kApplicationId);
}

CVXPreferences::~CVXPreferences() = default;
