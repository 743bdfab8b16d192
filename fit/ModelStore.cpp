/*
 * Caches line lists by file name and hands models from one fit to the next. A model is lent by
 * moving it out: model() removes it from the store, and it is there again only after keep() is
 * called with it. Line lists stay for the store's life.
 */
#include "ModelStore.h"

#include <algorithm>
#include <exception>

namespace Fit {

ModelStore ModelStore::withLineListsOf(const ModelStore &other)
{
    ModelStore store;
    store.lists = other.lists;
    return store;
}

void ModelStore::readLineListsOf(const Problem &problem)
{
    std::vector<QString> files{problem.lineListFile};
    for (const Species &species : problem.species)
        files.push_back(species.lineListFile);
    // The try is inside the loop, so one unreadable file does not stop the others from being read.
    for (const QString &file : files)
        try {
            if (!file.isEmpty())
                lineList(file);
        } catch (const std::exception &) {
        }
}

void ModelStore::addLineList(const QString &fileName, std::vector<Line> lines)
{
    lists[fileName] = std::move(lines);
}

const std::vector<Line> &ModelStore::lineList(const QString &fileName)
{
    const auto found = lists.find(fileName);
    if (found != lists.end())
        return found->second;
    // If reading throws, nothing is stored and the next call tries again. A map keeps its
    // references valid when other files are added.
    return lists.emplace(fileName, readLineList(fileName)).first->second;
}

ExactModel ModelStore::model(const QString &fileName, const std::vector<double> &bounds, Integration integration)
{
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept &one) {
        return one.fileName == fileName && one.model.integration() == integration
               && one.model.pixelBoundList() == bounds;
    });
    if (found == kept.end())
        return ExactModel(lineList(fileName), bounds, integration);
    ExactModel model = std::move(found->model);
    kept.erase(found);
    return model;
}

void ModelStore::keep(const QString &fileName, ExactModel model)
{
    if (!model.holdsShape())
        return;
    model.watch(nullptr);
    model.setStrengthFactors({});
    // One per file and pixels: a newer one replaces the older.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const Kept &one) {
                                  // Integration is not compared here although model() does compare
                                  // it, so a file and its pixels have one kept model whichever
                                  // integration it uses.
                                  return one.fileName == fileName
                                         && one.model.pixelBoundList() == model.pixelBoundList();
                              }),
               kept.end());
    // A campaign of files on many different axes keeps only the latest few.
    constexpr std::size_t mostKept = 8;
    // New models go to the end, so the first is the oldest.
    if (kept.size() >= mostKept)
        kept.erase(kept.begin());
    kept.push_back({fileName, std::move(model)});
}

} // namespace Fit
