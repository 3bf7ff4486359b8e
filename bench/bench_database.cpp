// The production records in PostgreSQL against a server of the benchmark's own
// on this machine (started in a temporary folder, stopped at the end):
// reservations per second from concurrent stations, each with its own
// connection, and the records' cost per chip (reserve a number, record the
// outcome) of the database beside the counter file and CSV log.
// Usage: bench_database [STATIONS] [SECONDS] [CHIPS]   (default 16, 5, 300)
// The server keeps its default durability (fsync, synchronous commit), as the
// counter file and the log sync every record.

#include "PostgresServer.h"
#include "bench/Figures.h"

#include "production/FileRecords.h"
#include "production/ProductionLog.h"
#include "production/SerialCounter.h"
#include "production/database/DatabaseRecords.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace vetlis;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void Fail(const QString& what)
{
    std::fprintf(stderr, "bench_database: %s\n", what.toUtf8().constData());
    std::exit(1);
}

std::unique_ptr<DatabaseRecords> OpenStation(const test::PostgresServer& server, const QString& spool)
{
    DatabaseSetup setup;
    setup.Connection = server.Uri(QStringLiteral("bench"));
    setup.Start = 1;
    setup.Host = QStringLiteral("bench");
    setup.SpoolFolder = spool;
    auto records = std::make_unique<DatabaseRecords>(setup);
    if (const QString error = records->Open(); !error.isEmpty())
        Fail(error);
    return records;
}

// Reserve and record, chips times: the median milliseconds per chip.
double PerChipMs(ProductionRecords& records, int chips)
{
    std::vector<double> times;
    const StationIdentity station{QStringLiteral("bench"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("00 1c a5 07")};
    for (int i = 0; i < chips; ++i) {
        const auto start = Clock::now();
        std::uint64_t serial = 0;
        QString error;
        if (records.Reserve(station, serial, error) != ProductionRecords::Status::Done)
            Fail(QStringLiteral("reserve: ") + error);
        ChipRecord chip;
        chip.Station = station;
        chip.Family = QStringLiteral("24");
        chip.Size = QStringLiteral("64");
        chip.Serial = serial;
        chip.Result.What = ChipResult::Kind::Ok;
        chip.Seconds = 2.4;
        if (records.RecordOutcome(chip, error) != ProductionRecords::Status::Done)
            Fail(QStringLiteral("record: ") + error);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return bench::Median(times);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int stations = argc > 1 ? std::atoi(argv[1]) : 16;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int chips = argc > 3 ? std::atoi(argv[3]) : 300;
    if (stations < 1 || seconds < 1 || chips < 1)
        Fail(QStringLiteral("usage: bench_database [STATIONS] [SECONDS] [CHIPS]"));

    std::printf("load average before: %s\n", bench::LoadAverage().c_str());
    test::PostgresServer server(test::PostgresServer::Commits::Synced);
    if (!server.Error().isEmpty())
        Fail(server.Error());
    if (const QString error = server.Sql(QStringLiteral("CREATE DATABASE bench")); !error.isEmpty())
        Fail(error);
    std::printf("server: fsync %s, synchronous_commit %s\n",
                qPrintable(server.Column(QStringLiteral("SHOW fsync")).value(0)),
                qPrintable(server.Column(QStringLiteral("SHOW synchronous_commit")).value(0)));
    QTemporaryDir scratch;

    // 1. Stations asking at once, each on its own connection.
    std::vector<std::unique_ptr<DatabaseRecords>> line;
    for (int i = 0; i < stations; ++i)
        line.push_back(OpenStation(server, scratch.filePath(QStringLiteral("spool"))));
    std::atomic<bool> go = false;
    std::atomic<bool> stop = false;
    std::vector<long> counts(static_cast<std::size_t>(stations), 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < stations; ++i)
        threads.emplace_back([&, i] {
            const StationIdentity who{QStringLiteral("bench"), QStringLiteral("/dev/ttyUSB%1").arg(i), {}};
            while (!go)
                std::this_thread::yield();
            while (!stop) {
                std::uint64_t serial = 0;
                QString error;
                if (line[static_cast<std::size_t>(i)]->Reserve(who, serial, error) != ProductionRecords::Status::Done)
                    Fail(error);
                ++counts[static_cast<std::size_t>(i)];
            }
        });
    const auto start = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    long total = 0;
    for (long count : counts)
        total += count;
    std::printf("reservations, %d stations at once for %.1f s: %ld, %.0f /s\n", stations, elapsed, total,
                total / elapsed);
    line.clear();

    // 2. One station's records per chip: counter file and log, then the database.
    SerialCounter counter(1, 0xffffffff);
    if (const QString error = counter.UseFile(scratch.filePath(QStringLiteral("counter"))); !error.isEmpty())
        Fail(error);
    ProductionLog log;
    if (const QString error = log.Open(scratch.filePath(QStringLiteral("log.csv"))); !error.isEmpty())
        Fail(error);
    ChipRecord product;
    product.Family = QStringLiteral("24");
    product.Size = QStringLiteral("64");
    FileRecords files(&counter, &log, product);
    if (files.Check())
        Fail(QStringLiteral("the new log already holds numbers"));
    const double fileMs = PerChipMs(files, chips);
    auto database = OpenStation(server, scratch.filePath(QStringLiteral("spool")));
    const double databaseMs = PerChipMs(*database, chips);
    std::printf("records per chip (reserve + outcome), median of %d: counter file and log %.3f ms, "
                "database %.3f ms, the database's overhead %.3f ms (target < 5 ms)\n",
                chips, fileMs, databaseMs, databaseMs - fileMs);
    std::printf("load average after: %s\n", bench::LoadAverage().c_str());
    return 0;
}
