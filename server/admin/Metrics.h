// The server's counters, gauges and histograms, in one registry any part of the server
// can add to, read out by the admin listener's /metrics in the Prometheus text format.
//
// A metric is named once with its help text; the same name and labels give the same
// metric back, so a part may look it up where it counts. Counting is lock-free; only the
// lookup takes a lock, so a hot path looks its metric up once and keeps the reference
// (references stay valid for the registry's life).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ranking {

using MetricLabels = std::vector<std::pair<std::string, std::string>>;

class Counter {
public:
    void add(std::uint64_t amount = 1) { value_.fetch_add(amount, std::memory_order_relaxed); }
    std::uint64_t value() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> value_{0};
};

class Histogram {
public:
    // `bounds`: the upper bounds of the buckets, rising; +Inf is added.
    explicit Histogram(std::vector<double> bounds);
    void observe(double value);

    struct Reading {
        std::vector<double> bounds;
        std::vector<std::uint64_t> cumulative;  // per bound, then +Inf
        double sum = 0;
        std::uint64_t count = 0;
    };
    Reading read() const;

private:
    std::vector<double> bounds_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;  // one per bound, then +Inf
    std::atomic<std::uint64_t> count_{0};
    std::atomic<double> sum_{0};
};

class MetricsRegistry {
public:
    Counter& counter(const std::string& name, const std::string& help, const MetricLabels& labels = {});
    Histogram& histogram(const std::string& name, const std::string& help, const std::vector<double>& bounds,
                         const MetricLabels& labels = {});
    // A value read when the metrics are read (open connections, players on the board);
    // registering the same name and labels again replaces the reader.
    void gauge(const std::string& name, const std::string& help, std::function<double()> read,
               const MetricLabels& labels = {});
    // Drops every gauge reader (their owner is going).
    void dropGauges();

    // Every metric in the Prometheus text format (version 0.0.4).
    std::string exposition() const;

private:
    enum class Type { Counter, Gauge, Histogram };
    struct Family {
        Type type;
        std::string help;
        std::map<std::string, std::unique_ptr<Counter>> counters;  // by label text
        std::map<std::string, std::unique_ptr<Histogram>> histograms;
        std::map<std::string, std::function<double()>> gauges;
    };
    Family& family(const std::string& name, const std::string& help, Type type);

    mutable std::mutex mutex_;
    std::map<std::string, Family> families_;
};

// The process's registry.
MetricsRegistry& metrics();

// {a="x",b="y"} with the values escaped as the format wants; empty for no labels.
std::string labelText(const MetricLabels& labels);

}  // namespace ranking
