/*
 * Collects the server's metrics and writes them out as Prometheus text. Callers register a metric
 * by name and labels under the registry's lock, then count through atomics without it; gauges
 * store a function that is called when the text is built. The label text made by labelText is both
 * the key that tells one series from another and the text printed after the name. The counts use
 * relaxed atomics, so a reading taken during updates may be slightly uneven.
 */
#include "server/admin/Metrics.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace ranking {

namespace {

std::string escapedLabelValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// Unlike a label value, help text is not quoted in the format, so double quotes stay as they are.
std::string escapedHelp(const std::string& help) {
    std::string out;
    for (char c : help) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string number(double value) {
    // Infinity and NaN are written by hand because the format's spelling differs from that of
    // to_chars.
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    if (std::isnan(value)) return "NaN";
    char text[64];
    auto written = std::to_chars(text, text + sizeof text, value);  // the shortest exact form
    // to_chars writes no terminating zero, so the string is built from the two pointers.
    return std::string(text, written.ptr);
}

// The label text with one more label put in front of its closing brace.
std::string withLabel(const std::string& labels, const std::string& name, const std::string& value) {
    // The value is not escaped here; the one caller passes a formatted number. With le and 0.5,
    // {a="x"} becomes {a="x",le="0.5"}.
    std::string extra = name + "=\"" + value + "\"";
    if (labels.empty()) return "{" + extra + "}";
    return labels.substr(0, labels.size() - 1) + "," + extra + "}";
}

}  // namespace

// Labels are written in the order given, so the same labels in another order make a separate
// series.
std::string labelText(const MetricLabels& labels) {
    if (labels.empty()) return "";
    std::string text = "{";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) text += ",";
        text += labels[i].first + "=\"" + escapedLabelValue(labels[i].second) + "\"";
    }
    return text + "}";
}

// The bucket count is taken from the member bounds_, since the parameter has been moved from by
// then; this relies on bounds_ being declared before buckets_.
Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), buckets_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds_.size() + 1)) {}

void Histogram::observe(double value) {
    // Finds the first bound not below the value, so a value equal to a bound falls in that bound's
    // bucket. With bounds 1 and 5, the value 1 goes to bucket 0, 3 to bucket 1 and 9 to bucket 2,
    // the +Inf one.
    auto bucket = std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin();
    buckets_[static_cast<std::size_t>(bucket)].fetch_add(1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    sum_.fetch_add(value, std::memory_order_relaxed);
}

Histogram::Reading Histogram::read() const {
    Reading reading;
    reading.bounds = bounds_;
    std::uint64_t running = 0;
    for (std::size_t i = 0; i <= bounds_.size(); ++i) {
        // Buckets hold separate counts and are summed only here: 2, 0, 1 reads as 2, 2, 3.
        running += buckets_[i].load(std::memory_order_relaxed);
        reading.cumulative.push_back(running);
    }
    // Taken from the running total rather than count_, so the count always equals the +Inf bucket,
    // even while observe runs on another thread.
    reading.count = running;
    reading.sum = sum_.load(std::memory_order_relaxed);
    return reading;
}

// The caller must hold mutex_. The first registration of a name fixes its type and help; later
// ones are ignored.
MetricsRegistry::Family& MetricsRegistry::family(const std::string& name, const std::string& help, Type type) {
    auto [at, made] = families_.try_emplace(name);
    if (made) {
        at->second.type = type;
        at->second.help = help;
    }
    return at->second;
}

Counter& MetricsRegistry::counter(const std::string& name, const std::string& help, const MetricLabels& labels) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The map holds pointers, and entries are not removed, so the returned reference stays good as
    // more are added.
    auto& slot = family(name, help, Type::Counter).counters[labelText(labels)];
    if (!slot) slot = std::make_unique<Counter>();
    return *slot;
}

Histogram& MetricsRegistry::histogram(const std::string& name, const std::string& help,
                                      const std::vector<double>& bounds, const MetricLabels& labels) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = family(name, help, Type::Histogram).histograms[labelText(labels)];
    // The bounds count only when the series is first made; later lookups get the existing buckets.
    if (!slot) slot = std::make_unique<Histogram>(bounds);
    return *slot;
}

void MetricsRegistry::gauge(const std::string& name, const std::string& help, std::function<double()> read,
                            const MetricLabels& labels) {
    std::lock_guard<std::mutex> lock(mutex_);
    family(name, help, Type::Gauge).gauges[labelText(labels)] = std::move(read);
}

void MetricsRegistry::dropGauges() {
    // exposition holds the same lock while it calls the readers, so once this returns none of the
    // dropped ones is still running.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [name, family] : families_) family.gauges.clear();
}

std::string MetricsRegistry::exposition() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const auto& [name, family] : families_) {
        // Families outlive their gauges, so an emptied one is skipped instead of leaving a header
        // with no values.
        if (family.counters.empty() && family.histograms.empty() && family.gauges.empty()) continue;
        const char* type = family.type == Type::Counter ? "counter" : family.type == Type::Gauge ? "gauge" : "histogram";
        out += "# HELP " + name + " " + escapedHelp(family.help) + "\n";
        out += "# TYPE " + name + " " + type + "\n";
        for (const auto& [labels, counter] : family.counters) {
            out += name + labels + " " + std::to_string(counter->value()) + "\n";
        }
        // The reader runs with the registry locked, so it must not register or look up a metric,
        // or it would deadlock.
        for (const auto& [labels, read] : family.gauges) out += name + labels + " " + number(read()) + "\n";
        for (const auto& [labels, histogram] : family.histograms) {
            Histogram::Reading reading = histogram->read();
            // There is one more count than there are bounds; the last is labelled +Inf.
            for (std::size_t i = 0; i < reading.cumulative.size(); ++i) {
                std::string bound = i < reading.bounds.size() ? number(reading.bounds[i]) : "+Inf";
                out += name + "_bucket" + withLabel(labels, "le", bound) + " " +
                       std::to_string(reading.cumulative[i]) + "\n";
            }
            out += name + "_sum" + labels + " " + number(reading.sum) + "\n";
            out += name + "_count" + labels + " " + std::to_string(reading.count) + "\n";
        }
    }
    return out;
}

MetricsRegistry& metrics() {
    // Built at the first call, which the language makes safe when several threads arrive together.
    static MetricsRegistry registry;
    return registry;
}

}  // namespace ranking
