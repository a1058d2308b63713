/*
 * Lists the regular files of a folder through the non-throwing filesystem calls and sorts their
 * names with a case-folding order.
 */
#include "client/app/file_listing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Only ASCII A to Z are folded; every other byte, including bytes of 128 and up, compares as it
// is.
unsigned char folded(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

} // namespace

bool fileNameBefore(const std::string& a, const std::string& b)
{
    const auto lowered = [](char x, char y) {
        return folded(static_cast<unsigned char>(x)) < folded(static_cast<unsigned char>(y));
    };
    // Names equal without case fall through to an unsigned byte comparison, so the order is total:
    // "Abc" precedes "abc" since 'A' is 65 and 'a' 97, while "a" precedes "B" by the folded
    // comparison.
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lowered))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lowered))
        return false;
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

std::vector<std::string> listRegularFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return names;
    // An error while advancing stops the listing but keeps, and still sorts, the names already
    // found.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        std::error_code statError;
        // status() follows links: a dangling one is not_found, a folder is not regular.
        if (std::filesystem::is_regular_file(it->status(statError)) && !statError)
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), fileNameBefore);
    return names;
}
