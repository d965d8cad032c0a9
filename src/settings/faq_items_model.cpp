/*
 * Serves the five FAQ entries to views as rows with a question and an answer. Each text is looked
 * up in the translator when a view reads it, so nothing is cached. A language switch therefore
 * only needs a change signal for the texts to follow.
 */
#include "settings/faq_items_model.h"

#include <array>
#include <utility>

namespace {

// Catalogue keys: question, answer.
constexpr std::array<std::pair<const char*, const char*>, 5> kItems = {{
    {"me.faqNoDeviceQ", "desktopMe.faqNoDeviceA"},
    {"me.faqContentQ", "me.faqContentA"},
    {"me.faqInterruptedQ", "me.faqInterruptedA"},
    {"me.faqViewReceivedQ", "desktopMe.faqViewReceivedA"},
    {"me.faqSpeedQ", "me.faqSpeedA"},
}};

}  // namespace

FaqItemsModel::FaqItemsModel(QObject* parent) : QAbstractListModel(parent) {
    // When translations change, every row (0 to 4) is reported changed, so bound views read both
    // roles again in the new language.
    connect(&texts_, &Translator::translationsChanged, this,
            [this] { emit dataChanged(index(0), index(rowCount() - 1)); });
}

int FaqItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kItems.size());
}

QVariant FaqItemsModel::data(const QModelIndex& index, int role) const {
    // Indexes with a parent or outside rows 0 to 4 get an empty value, which keeps the lookup into
    // kItems in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto& [question, answer] = kItems[static_cast<size_t>(index.row())];
    switch (role) {
        // DisplayRole gives the question, so a view that uses no role names still shows something.
        case Qt::DisplayRole:
        case QuestionRole:
            return texts_.t(QString::fromLatin1(question));
        case AnswerRole:
            return texts_.t(QString::fromLatin1(answer));
        default:
            return {};
    }
}

QHash<int, QByteArray> FaqItemsModel::roleNames() const {
    return {{QuestionRole, "question"}, {AnswerRole, "answer"}};
}
