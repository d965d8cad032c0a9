#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/time/clock.h"
#include "ombrel_rum/rum_event_emitter.h"

namespace ombrel {

template <class T>
using Batch = std::vector<T>;
template <class T>
using Next = std::function<void(Batch<T>)>;
// A stage gets a batch and may pass a new one on, once, later or never.
template <class T>
using Stage = std::function<void(Batch<T>, Next<T>)>;

template <class T>
void noop(Batch<T>) {}

namespace detail {

template <class T>
Next<T> chainFrom(std::shared_ptr<const std::vector<Stage<T>>> stages, std::size_t index,
                  Next<T> last) {
    if (index == stages->size()) {
        return last;
    }
    // Held weakly: a stage may keep its continuation, and the stages must not keep
    // themselves alive through it. Once the pipeline is gone, later batches are dropped.
    return [weak = std::weak_ptr<const std::vector<Stage<T>>>(stages), index,
            last = std::move(last)](Batch<T> batch) {
        const auto alive = weak.lock();
        if (!alive) {
            return;
        }
        (*alive)[index](std::move(batch), chainFrom<T>(alive, index + 1, last));
    };
}

}  // namespace detail

// Chains the stages into one function of (batch, next).
template <class T>
Stage<T> createPipeline(std::vector<Stage<T>> stages) {
    if (stages.empty()) {
        throw std::invalid_argument("the pipeline list must have at least one element");
    }
    auto shared = std::make_shared<const std::vector<Stage<T>>>(std::move(stages));
    return [shared](Batch<T> batch, Next<T> next) {
        if (!next) {
            next = &noop<T>;
        }
        detail::chainFrom<T>(shared, 0, std::move(next))(std::move(batch));
    };
}

// Batching: passes the buffer on at 5 records, or `windowMs` after the latest
// arrival. The client's "destroy" empties the buffer.
template <class T>
Stage<T> createThrottlePipe(EventEmitter& emitter, int windowMs, Clock& clock = Clock::system()) {
    struct State {
        explicit State(Clock& clock) : timer(clock) {}
        Batch<T> buffer;
        OneShot timer;
        Next<T> next;
    };
    auto state = std::make_shared<State>(clock);
    const auto flush = [weak = std::weak_ptr<State>(state)] {
        const auto s = weak.lock();
        if (!s || s->buffer.empty() || !s->next) {
            return;
        }
        auto batch = std::exchange(s->buffer, {});
        auto next = s->next;
        next(std::move(batch));
    };
    emitter.on("destroy", [weak = std::weak_ptr<State>(state)](const Config*) {
        if (const auto s = weak.lock()) {
            s->buffer.clear();
        }
    });
    return [state, windowMs, flush](Batch<T> batch, Next<T> next) {
        state->next = std::move(next);
        for (auto& record : batch) {
            state->buffer.push_back(std::move(record));
        }
        if (state->buffer.size() < 5) {
            state->timer.start(std::chrono::milliseconds(windowMs), flush);
            return;
        }
        state->timer.cancel();
        auto out = std::exchange(state->buffer, {});
        state->next(std::move(out));
    };
}

}  // namespace ombrel
