/*
 * Runs whole-text matches and global replacements with Boost.Regex and reports the outcome as a
 * bool. Each overload that takes a pattern string compiles it through compile and then hands the
 * regex to its boost::regex overload, which checks isValid first. The list forms compile once and
 * apply the regex to every entry. The helpers in the anonymous namespace turn a std::runtime_error
 * thrown by Boost, for a bad pattern or a match it gives up on, into a false result.
 */
#include "framework/DRegexTools.h"

#include <stdexcept>

namespace {

// Patterns (and the texts of match) are C strings to their callers: cut at the first NUL.
std::string untilNul(const std::string& text) {
    // Building from c_str() stops at the first NUL byte, so a 5-byte "ab\0cd" becomes "ab".
    return std::string(text.c_str());
}

// A pattern fails when assign throws, as Boost's regex_error does for an unbalanced "(", or when
// it leaves a nonzero status.
bool compile(boost::regex& regex, const std::string& pattern) {
    try {
        regex.assign(untilNul(pattern));
    } catch (const std::runtime_error&) {
        return false;
    }
    return regex.status() == 0;
}

// Boost throws from a match that exceeds its complexity or stack limits: such a match counts as none.
bool matchWhole(const std::string& text, const boost::regex& regex, boost::smatch& results, bool& failed) {
    // failed tells a Boost error apart from a plain non-match, and matchList needs that to give up
    // on the whole list.
    failed = false;
    try {
        // regex_match must cover the whole subject, so pattern "b" against "abc" is false, not a
        // substring hit.
        return boost::regex_match(text, results, regex);
    } catch (const std::runtime_error&) {
        failed = true;
        return false;
    }
}

bool replaceAll(std::string& out, const std::string& in, const boost::regex& regex,
                const std::string& format) {
    try {
        // regex_replace rewrites every non-overlapping match and reads format with Boost's default
        // syntax, where $1 stands for the first group.
        out = boost::regex_replace(in, regex, format);
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

} // namespace

// The pattern is compiled again on every call; a caller that matches often can build the
// boost::regex once and use the other overload.
bool DRegexTools::match(const std::string& text, const std::string& pattern,
                        std::vector<std::string>* captures) {
    boost::regex regex;
    if (!compile(regex, pattern))
        return false;
    return match(text, regex, captures);
}

bool DRegexTools::match(const std::string& text, const boost::regex& regex,
                        std::vector<std::string>* captures) {
    if (!isValid(regex))
        return false;
    // The subject is cut at NUL like the pattern, while matchList and replaceList use their
    // entries as they are.
    const std::string subject = untilNul(text);
    boost::smatch results;
    bool failed = false;
    if (!matchWhole(subject, regex, results, failed))
        return false;
    // captures is only appended to, never cleared, and group 0 is skipped; a group that did not
    // take part gives "", so "(a)(b)?" on "a" appends "a" and "".
    if (captures) {
        for (std::size_t i = 1; i < results.size(); ++i)
            captures->push_back(results[static_cast<int>(i)].str());
    }
    return true;
}

bool DRegexTools::matchList(std::vector<int>& indices, const std::vector<std::string>& list,
                            const std::string& pattern) {
    boost::regex regex;
    if (!compile(regex, pattern))
        return false;
    // Hits are collected locally, so indices keeps its old content when the call returns false.
    std::vector<int> found;
    for (std::size_t i = 0; i < list.size(); ++i) {
        boost::smatch results;
        bool failed = false;
        const bool matched = matchWhole(list[i], regex, results, failed);
        // A single entry that Boost gives up on makes the whole call false, even when other
        // entries matched.
        if (failed)
            return false;
        if (matched)
            found.push_back(static_cast<int>(i));
    }
    // swap replaces the caller's indices rather than appending to them.
    indices.swap(found);
    return true;
}

bool DRegexTools::replace(std::string& out, const std::string& in, const std::string& pattern,
                          const std::string& format) {
    boost::regex regex;
    if (!compile(regex, pattern))
        return false;
    return replace(out, in, regex, format);
}

bool DRegexTools::replace(std::string& out, const std::string& in, const boost::regex& regex,
                          const std::string& format) {
    if (!isValid(regex))
        return false;
    return replaceAll(out, in, regex, format);
}

bool DRegexTools::replaceList(std::vector<int>& indices, std::vector<std::string>& replaced,
                              const std::vector<std::string>& list, const std::string& pattern,
                              const std::string& format) {
    boost::regex regex;
    if (!compile(regex, pattern))
        return false;
    std::vector<int> foundIndices;
    std::vector<std::string> foundTexts;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string result;
        if (!replaceAll(result, list[i], regex, format))
            return false;
        // Only entries whose text changed are reported, so a replacement that rewrites "a" as "a"
        // lists nothing.
        if (result != list[i]) {
            foundIndices.push_back(static_cast<int>(i));
            foundTexts.push_back(result);
        }
    }
    // The two vectors are swapped in together and stay parallel: replaced[k] is the new text of
    // list[indices[k]].
    indices.swap(foundIndices);
    replaced.swap(foundTexts);
    return true;
}

bool DRegexTools::isValid(const boost::regex& regex) {
    return regex.status() == 0;
}
