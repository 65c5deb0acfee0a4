#pragma once
// What a double click selects in a line of terminal text: a word as terminals count words, so a
// path, a URL, an e-mail address or an option with its value is one word.

#include <QString>

struct TextSpan {
    int first = 0; // position of the first character
    int last = 0;  // position after the last character
    friend bool operator==(const TextSpan &, const TextSpan &) = default;
};

// The word around `position`; the single character there when it is not part of a word. Trailing
// punctuation that ends a sentence (". , ; : ! ?") is not part of the word.
TextSpan wordSpanAt(const QString &text, int position);
