#include "src/songlist/DroppedFileList.h"

namespace Vextal
{
void getFileListFromDroppedFile(const juce::String& path, juce::StringArray& files,
                                const std::function<bool()>& shouldStop)
{
    files.clear();
    if (!juce::File::isAbsolutePath(path) || !juce::File(path).isDirectory())
    {
        files.add(path);
        return;
    }
    juce::StringArray found;
    // Every entry that is not a folder: the reader of each decides (FIFOs,
    // devices and broken links are refused unopened).
    for (const auto& entry : juce::RangedDirectoryIterator(juce::File(path), true, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::noCycles))
    {
        found.add(entry.getFile().getFullPathName());
        if (shouldStop && shouldStop())
            break;
    }
    found.sort(true);
    files.addArray(found);
    files.sort(true);
}
} // namespace Vextal
