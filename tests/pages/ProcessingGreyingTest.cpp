// The greying of the processing pages after the build equals the greying one
// walk over the rows' active rules gives with unchanged values: the walker
// reuses these rules, so a rule that disagrees with the state the build
// left (a page whose rule copies another's, a heading a later pass greys
// without a rule of its own) flips controls on the first walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "model/ParameterIds.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/rows/processing/MultibandBandTables.h"

namespace velorin {

namespace {

// The processing pages' tables, in build order.
std::vector<RowTable> processingTables()
{
    std::vector<RowTable> tables;
    for (PageTable page : kProcessingPages) tables.push_back(page());
    return tables;
}

// One greying walk over the whole tree: every row's rule in creation order,
// each seeing the states set before it.
void greyingWalk(BuiltTree& tree)
{
    ParSet& parSet = *tree.parSet;
    const auto& order = parSet.creationOrder;
    const size_t n = std::min(order.size(), parSet.rowPositions.size());
    for (size_t i = 0; i < n; ++i) {
        const RowPosition& position = parSet.rowPositions[i];
        if (position.row == nullptr || position.row->active == nullptr) continue;
        const RowContext context{parSet,         tree.sources,        parSet.conditions,
                                 position.index, position.outerIndex, order[i]};
        order[i]->setActive(position.row->active(context));
    }
}

// The processing parameters whose state one walk changes.
std::vector<std::string> greyingWalkChanges(BuiltTree& tree)
{
    ParSet& parSet = *tree.parSet;
    const auto& order = parSet.creationOrder;
    const size_t n = std::min(order.size(), parSet.rowPositions.size());
    std::vector<uint8_t> built(n);
    for (size_t i = 0; i < n; ++i) built[i] = order[i]->active;
    greyingWalk(tree);

    const std::vector<RowTable> tables = processingTables();
    std::vector<std::string> changed;
    for (size_t i = 0; i < n; ++i) {
        const ParameterRow* row = parSet.rowPositions[i].row;
        bool processing = false;
        for (const RowTable& t : tables) processing = processing || (row >= t.begin() && row < t.end());
        if (processing && order[i]->active != built[i])
            changed.push_back(std::string(parameterIdName(order[i]->id)) + " (" +
                              std::to_string(order[i]->id) + ") built " + std::to_string(built[i]));
    }
    return changed;
}

}  // namespace

TEST(ProcessingGreying, BuildAndOneWalkAgree)
{
    // Start states that reach the type- and band-dependent rules: the
    // defaults, each compressor type, band counts at their ends, limits
    // and switches that open the summarised flags.
    const struct {
        const char* name;
        void (*prepare)(ProcessorSettings&);
    } cases[] = {
        {"defaults", nullptr},
        {"analog compressors",
         [](ProcessorSettings& s) {
             s.multiband1.engineKind = 2;
             s.multiband1.bandCount = 4;
             s.multiband2.engineKind = 2;
             s.multiband2.bandCount = 9;
         }},
        {"adaptive compressors",
         [](ProcessorSettings& s) {
             s.multiband1.engineKind = 3;
             s.multiband1.bandCount = 9;
             s.multiband2.engineKind = 7;
             s.multiband2.bandCount = 1;
         }},
        {"digital and adaptive",
         [](ProcessorSettings& s) {
             s.multiband1.engineKind = 1;
             s.multiband1.bandCount = 5;
             s.multiband2.engineKind = 3;
             s.multiband2.bandCount = 3;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TreeOptions options;
        options.prepare = c.prepare;
        BuiltTree tree(options);
        const std::vector<std::string> changed = greyingWalkChanges(tree);
        std::string list;
        for (size_t i = 0; i < changed.size() && i < 40; ++i) list += changed[i] + "\n";
        EXPECT_TRUE(changed.empty()) << changed.size() << " changed, first:\n" << list;
    }
}

// "Limit before compress" of Multiband 1 stands on a page made before the
// limit types: it follows them from the end of the build and in every walk,
// active while some band in use limits otherwise than the traditional
// limiter (3), and only for the analog type.
TEST(ProcessingGreying, LimitBeforeCompressFollowsTheLimitTypes)
{
    TreeOptions options;
    options.prepare = [](ProcessorSettings& s) {
        s.multiband1.engineKind = 2;
        s.multiband1.bandCount = 3;
    };
    BuiltTree tree(options);
    auto setLimitTypes = [&](double first, double others) {
        for (int32_t b = 0; b < 9; ++b)
            setParameterValue(tree.byId(PARAM_Multiband4_legacy_limiter_band0 + b), b == 0 ? first : others);
    };
    const Parameter* band0 = tree.byId(PARAM_Multiband3_limit_before_compress_band0);
    const Parameter* band5 = tree.byId(PARAM_Multiband3_limit_before_compress_band0 + 5);
    ASSERT_TRUE(band0 != nullptr && band5 != nullptr);
    EXPECT_EQ(band0->active, 1);  // the default limit type (1) is not the traditional limiter

    const struct {
        double band0Type, otherTypes;
        int32_t type;
        bool active;
    } cases[] = {
        {3, 3, 2, false},  // every band traditional
        {3, 0, 2, true},   // a band in use (2 of 3) limits otherwise
        {2, 3, 2, true},
        {0, 0, 3, false},  // adaptive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.band0Type << " " << c.otherTypes << " type " << c.type);
        setLimitTypes(c.band0Type, c.otherTypes);
        setParameterValue(tree.byId(PARAM_Multiband34_Type12), c.type);
        ASSERT_EQ(parameterValue(tree.byId(PARAM_Multiband34_Type12)), c.type);
        greyingWalk(tree);
        EXPECT_EQ(band0->active != 0, c.active);
        EXPECT_EQ(band5->active, 0);  // above the band count
    }
}

}  // namespace velorin
