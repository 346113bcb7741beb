#pragma once

#include <QString>

// Damage done to the b-tree of a table in a database file written beforehand, as a damaged disk
// or a crafted file would leave it. Each returns the page the damage is about (0 when the file
// could not be changed, with the reason in error).

// The table's root and the pages below it become a chain of interior pages filled with cells,
// each of whose children is the next page of the chain, down to one leaf: every child is
// referred to hundreds of times, and a count of the table visits the leaf hundreds of times to
// the power of levels. Returns the leaf.
int pointEveryChildAtOne(const QString &file, const QString &table, int levels, QString &error);

// One child is taken out of the table's root, which must be an interior page: the rows below it
// are gone without a trace a reader would see. Returns the child dropped.
int dropOneChild(const QString &file, const QString &table, QString &error);
