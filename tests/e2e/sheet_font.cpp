#include "tests/e2e/sheet_font.h"

#include <ClanLib/core.h>

#include <algorithm>
#include <stdexcept>

namespace e2e {

int SheetFont::width(const std::string& text, float scale, int spacing) const
{
    int total = 0;
    for (char c : text)
        total += static_cast<int>((static_cast<float>(c == ' ' ? spaceLength : cells.at(c)) + spacing) * scale);
    return total;
}

SheetFont sheetFont(const std::string& archive, const std::string& name)
{
    CL_Zip_Archive zip(archive);
    CL_ResourceManager rm("resFonts.xml", &zip, false);
    CL_DomElement bitmap = rm.get_resource(name).get_element().get_first_child().to_element();
    const std::string letters = bitmap.get_attribute("letters");
    SheetFont font;
    font.spaceLength = std::stoi(bitmap.get_attribute("spacelen"));
    CL_DomElement image = rm.get_resource(bitmap.get_attribute("glyphs")).get_element().get_first_child().to_element();
    std::size_t i = 0;
    for (CL_DomNode n = image.get_first_child(); !n.is_null(); n = n.get_next_sibling()) {
        if (!n.is_element() || n.to_element().get_tag_name() != "grid")
            continue;
        if (i >= letters.size())
            throw std::runtime_error("font " + name + " has more cells than letters");
        const std::string size = n.to_element().get_attribute("size");
        const std::size_t comma = size.find(',');
        font.cells[letters[i++]] = std::stoi(size.substr(0, comma));
        font.lineHeight = std::max(font.lineHeight, std::stoi(size.substr(comma + 1)));
    }
    if (i != letters.size())
        throw std::runtime_error("font " + name + " has fewer cells than letters");
    return font;
}

} // namespace e2e
