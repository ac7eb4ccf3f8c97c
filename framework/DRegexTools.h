#pragma once

#include <boost/regex.hpp>

#include <string>
#include <vector>

// Whole-text matching and replacing over Boost.Regex. Stateless, logs nothing; a pattern that does not
// compile, or a match that Boost gives up on, is a false result.
class DRegexTools {
public:
    static bool match(const std::string& text, const std::string& pattern,
                      std::vector<std::string>* captures);
    static bool match(const std::string& text, const boost::regex& regex, std::vector<std::string>* captures);
    static bool matchList(std::vector<int>& indices, const std::vector<std::string>& list,
                          const std::string& pattern);
    static bool replace(std::string& out, const std::string& in, const std::string& pattern,
                        const std::string& format);
    static bool replace(std::string& out, const std::string& in, const boost::regex& regex,
                        const std::string& format);
    static bool replaceList(std::vector<int>& indices, std::vector<std::string>& replaced,
                            const std::vector<std::string>& list, const std::string& pattern,
                            const std::string& format);
    static bool isValid(const boost::regex& regex);
};
