#pragma once

#include "i18n/text_template.h"

#include <QString>
#include <QVariantMap>

#include <span>
#include <vector>

// Named parameters from views ({"count": 3, "name": "Mac"}) as template arguments: a whole
// number (QML gives doubles) becomes a number, anything else its text.
class ViewTextArgs {
public:
    explicit ViewTextArgs(const QVariantMap& params);
    ViewTextArgs(const ViewTextArgs&) = delete;
    ViewTextArgs& operator=(const ViewTextArgs&) = delete;

    std::span<const TextArg> args() const { return args_; }

private:
    // The arguments' views point into these names' and texts' buffers.
    std::vector<QString> names_;
    std::vector<QString> texts_;
    std::vector<TextArg> args_;
};
