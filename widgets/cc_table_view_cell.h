#pragma once
// Marks a node as a table view cell. Scripts put it on their cell templates.
#include <string>

#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class CCTableViewCell : public Component {
    COVE_COMPONENT(CCTableViewCell)
public:
    static constexpr const char* DEF_REUSE_IDENTIFIER = "CCTableViewCell";
    // The pool that the cell goes back to: the cell class's name for every
    // cell that scripts make.
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

private:
    friend class CCTableView;
    std::string reuseIdentifier_ = DEF_REUSE_IDENTIFIER;
};

}  // namespace cove
