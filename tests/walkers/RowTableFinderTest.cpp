// The walkers' table lookup against the search through every table it
// replaces: the same table and section for every row of a whole tree, in
// any order of asking.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "WalkersTestSupport.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

namespace {

void expectSameAnswers(RowTableFinder& finder, const std::vector<const ParameterRow*>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        WalkSection searched = WalkSection::Count;
        WalkSection found = WalkSection::Count;
        const RowTable a = rowTableOf(rows[i], &searched);
        const RowTable b = finder.find(rows[i], &found);
        ASSERT_EQ(b.rows, a.rows) << i;
        ASSERT_EQ(b.count, a.count) << i;
        ASSERT_EQ(found, searched) << i;
    }
}

}  // namespace

TEST(RowTableFinder, AnswersAsTheSearchForEveryRowInAnyOrder)
{
    WalkedTree t;
    const ParSet& parSet = t.parSet();
    std::vector<const ParameterRow*> rows;
    for (const RowPosition& position : parSet.rowPositions) rows.push_back(position.row);
    ASSERT_GT(rows.size(), 1000u);
    // Each table's first and last row and the rows just outside it, and rows
    // of no table.
    std::vector<const ParameterRow*> edges;
    for (const ParameterRow* row : rows) {
        WalkSection section;
        const RowTable table = rowTableOf(row, &section);
        if (table.count == 0) continue;
        edges.insert(edges.end(), {table.rows, table.rows + table.count - 1, table.rows + table.count});
    }
    static const ParameterRow kLoose[2] = {};
    edges.insert(edges.end(), {&kLoose[0], &kLoose[1], nullptr});

    RowTableFinder inOrder;
    expectSameAnswers(inOrder, rows);
    expectSameAnswers(inOrder, edges);

    std::vector<const ParameterRow*> mixed = rows;
    mixed.insert(mixed.end(), edges.begin(), edges.end());
    std::shuffle(mixed.begin(), mixed.end(), std::mt19937(27));
    RowTableFinder shuffled;
    expectSameAnswers(shuffled, mixed);
}

}  // namespace velorin
