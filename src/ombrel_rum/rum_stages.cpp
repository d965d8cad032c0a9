/*
 * Builds the stages of the log and event pipelines: formatting msg values, limiting repeated error
 * messages, scheduling the page-view ping, filtering by the whitelist answer and posting batches.
 * Stages that reach the client hold it through a QPointer and skip their sends once it is gone.
 * Per-stage state lives in shared pointers captured by the returned functions, and callbacks that
 * can outlive a stage hold that state weakly.
 */
#include "ombrel_rum/rum_stages.h"

#include <QPointer>

#include <map>

#include "ombrel_rum/ombrel.h"
#include "ombrel_rum/rum_log.h"

namespace ombrel {

namespace {

// The levels the repeat limit counts; any other level, including "-1", "1" and "2", passes
// unchecked.
bool isLimitedLevel(const QString& level) {
    static const QStringList limited = {
        QStringLiteral("4"),  QStringLiteral("8"),   QStringLiteral("16"),  QStringLiteral("32"),
        QStringLiteral("64"), QStringLiteral("128"), QStringLiteral("512"),
    };
    return limited.contains(level);
}

}  // namespace

void formatNormalLogPipe(Batch<NormalLog> batch, Next<NormalLog> next) {
    Batch<NormalLog> out;
    out.reserve(batch.size());
    for (auto& record : batch) {
        NormalLog formatted = std::move(record);
        if (!formatted.msg.is_string()) {
            formatted.msg = dumpJson(formatted.msg);
        }
        out.push_back(std::move(formatted));
    }
    next(std::move(out));
}

Stage<NormalLog> createErrorLogLimitPipe() {
    // One count per message, shared by every batch this stage sees and never reset, so the limit
    // spans the stage's whole life.
    auto counts = std::make_shared<std::map<std::string, int>>();
    return [counts](Batch<NormalLog> batch, Next<NormalLog> next) {
        Batch<NormalLog> out;
        for (auto& record : batch) {
            if (isLimitedLevel(record.level)) {
                // A text msg is its own key, and any other JSON value keys by its dump. With five
                // allowed, the sixth record of a key and every later one is dropped, even across
                // batches.
                const std::string key =
                    record.msg.is_string() ? record.msg.get<std::string>() : dumpJson(record.msg);
                if (++(*counts)[key] > 5) {
                    continue;
                }
            }
            out.push_back(std::move(record));
        }
        next(std::move(out));
    };
}

Stage<NormalLog> createPvPipe(Ombrel& client, int delayMs) {
    QPointer<Ombrel> guard(&client);
    // The ping is scheduled once, when the stage is built, not per batch; the client may be gone
    // when it fires, hence the guard.
    std::shared_ptr<Clock::Timer> timer =
        client.clock().start(std::chrono::milliseconds(delayMs), [guard] {
            if (guard) {
                Options options;
                options.url = guard->config().pvUrl;
                options.method = Method::GET;
                options.type = QStringLiteral("pv");
                guard->send(std::move(options));
            }
        });
    // The stage keeps the ping's countdown for as long as the client lives.
    return [timer](Batch<NormalLog> batch, Next<NormalLog> next) {
        (void)timer;
        next(std::move(batch));
    };
}

Stage<NormalLog> createWhitelistPipe(Ombrel& client, int delayMs) {
    struct State {
        explicit State(Clock& clock) : timer(clock) {}
        // Starts permissive, so every record passes until an answer says otherwise; a failed query
        // or a non-zero retcode leaves it unchanged.
        bool whitelisted = true;
        bool answered = false;
        bool requested = false;
        OneShot timer;
    };
    auto state = std::make_shared<State>(client.clock());
    QPointer<Ombrel> guard(&client);
    const std::weak_ptr<State> weak = state;
    const auto query = [guard, weak] {
        const auto s = weak.lock();
        // requested is never cleared, so the query is sent at most once per stage, however often
        // the configuration changes.
        if (!s || !guard || s->requested) {
            return;
        }
        s->requested = true;
        Options options;
        options.url = guard->config().whiteListUrl;
        options.method = Method::GET;
        options.type = QStringLiteral("whiteList");
        auto onAnswer = [guard, weak](const Response& response) {
            const auto st = weak.lock();
            if (!st) {
                return;
            }
            st->answered = true;
            // A body that is not the expected JSON throws; the client logs it as a failure.
            const Json answer = Json::parse(response.body.toStdString());
            if (answer.at("retcode").get<double>() != 0) {
                return;
            }
            const Json& result = answer.at("result");
            // A successful answer without is_in_white_list counts as not whitelisted.
            st->whitelisted = result.contains("is_in_white_list")
                                  ? result.at("is_in_white_list").get<bool>()
                                  : false;
            // A true shutdown flag destroys the whole client, not just this stage.
            if (result.contains("shutdown") && result.at("shutdown").get<bool>() && guard) {
                guard->destroy();
            }
        };
        auto onFailure = [weak](const Failure&) {
            if (const auto st = weak.lock()) {
                st->answered = true;
            }
        };
        guard->send(std::move(options), std::move(onAnswer), std::move(onFailure));
    };
    // Each configuration change restarts the countdown, so the query runs delayMs after the last
    // change of a burst.
    client.emitter().on("onConfigChange", [weak, delayMs, query](const Config*) {
        if (const auto s = weak.lock()) {
            s->timer.start(std::chrono::milliseconds(delayMs), query);
        }
    });
    return [state](Batch<NormalLog> batch, Next<NormalLog> next) {
        Batch<NormalLog> out;
        for (auto& record : batch) {
            const bool lowLevel =
                record.level == QStringLiteral("1") || record.level == QStringLiteral("2");
            // Level "-1" is checked before it becomes "2", so it survives the filter. E.g. when
            // not whitelisted, levels ["-1", "2", "8"] pass on as ["2", "8"].
            if (!state->whitelisted && lowLevel) {
                continue;
            }
            if (record.level == QStringLiteral("-1")) {
                record.level = QStringLiteral("2");
            }
            out.push_back(std::move(record));
        }
        // While whitelisted even an empty batch goes on; otherwise an empty result stops the chain
        // here.
        if (!state->whitelisted && out.empty()) {
            return;
        }
        next(std::move(out));
    };
}

Stage<NormalLog> createReportPipe(Ombrel& client) {
    QPointer<Ombrel> guard(&client);
    return [guard](Batch<NormalLog> batch, Next<NormalLog> next) {
        if (guard) {
            Options options;
            options.url = guard->config().url;
            // The batch is sent and then passed on unchanged, so later stages still see it when
            // the client is gone.
            options.body = QString::fromStdString(buildLogParams(batch));
            options.method = Method::POST;
            options.type = QStringLiteral("log");
            guard->send(std::move(options));
        }
        next(std::move(batch));
    };
}

Stage<EventLog> createEventReportPipe(Ombrel& client) {
    QPointer<Ombrel> guard(&client);
    return [guard](Batch<EventLog> batch, Next<EventLog> next) {
        if (guard) {
            Options options;
            // An encoding failure drops the batch: it is neither sent nor passed on.
            try {
                options.body = QString::fromStdString(buildEventParams(batch));
            } catch (const std::exception& error) {
                qCWarning(lcOmbrelSendError)
                    << "ombrel event encode error" << QString::fromUtf8(error.what());
                return;
            }
            options.url = guard->config().eventUrl;
            options.method = Method::POST;
            options.type = QStringLiteral("event");
            guard->send(std::move(options));
        }
        next(std::move(batch));
    };
}

}  // namespace ombrel
