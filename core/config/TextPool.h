#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Shares the texts a configuration repeats (the same values in every profile
// of a network, the same few setting ids): a text met again comes back as a
// copy of the one kept, which costs no memory, rather than as a new string.
// Bounded: a fixed number of places, each keeping the last short text whose
// hash falls on it.
class TextPool
{
public:
    // Longer texts are seldom repeated and are never kept.
    static constexpr qsizetype LongestShared = 128;
    // How many texts are kept at most; a text's place is its hash modulo this.
    static constexpr qsizetype Places = 4096; // a power of two

    TextPool();
    QString text(QStringView text);

private:
    QList<QString> m_places;
};
