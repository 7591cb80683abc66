/* A libpq client of the database server: parameters sent apart from the SQL
 * (text and binary, typed and not), command tags, prepared statements run
 * twice.  Prints one line per
 * result; exits 1 on the first failure.  usage: libpq_probe CONNINFO */
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static PGconn *conn;

static void fail(const char *what, PGresult *res) {
    fprintf(stderr, "%s: %s\n", what, res ? PQresultErrorMessage(res) : PQerrorMessage(conn));
    exit(1);
}

/* A statement without rows: its tag and the count libpq reads from it. */
static void command(const char *label, PGresult *res) {
    if (PQresultStatus(res) != PGRES_COMMAND_OK) fail(label, res);
    printf("%s: %s (%s)\n", label, PQcmdStatus(res), PQcmdTuples(res));
    PQclear(res);
}

static void print(const char *label, PGresult *res) {
    if (PQresultStatus(res) != PGRES_TUPLES_OK) fail(label, res);
    printf("%s:", label);
    for (int r = 0; r < PQntuples(res); ++r)
        for (int c = 0; c < PQnfields(res); ++c) printf(" %s", PQgetisnull(res, r, c) ? "NULL" : PQgetvalue(res, r, c));
    printf("\n");
    PQclear(res);
}

int main(int argc, char **argv) {
    conn = PQconnectdb(argv[1]);
    if (PQstatus(conn) != CONNECTION_OK) fail("connect", NULL);

    const char *name[] = {"O'Brien"};
    print("text", PQexecParams(conn, "SELECT $1 AS v", 1, NULL, name, NULL, NULL, 0));

    /* float8 1.5, big-endian */
    const char f8[8] = {0x3F, (char)0xF8, 0, 0, 0, 0, 0, 0};
    const Oid f8_type[] = {701};
    const char *f8_values[] = {f8};
    const int f8_lengths[] = {8};
    const int binary[] = {1};
    print("float8", PQexecParams(conn, "SELECT $1 AS v", 1, f8_type, f8_values, f8_lengths, binary, 0));

    print("quoted", PQexecParams(conn, "SELECT '$1' AS v", 0, NULL, NULL, NULL, NULL, 0));

    PGresult *res = PQexec(conn, "CREATE TABLE orang (id INTEGER, nama TEXT)");
    if (PQresultStatus(res) != PGRES_COMMAND_OK) fail("create", res);
    PQclear(res);
    const char id[4] = {0, 0, 0, 9};
    const char *row[] = {id, "Siti; DROP TABLE orang"};
    const Oid row_types[] = {23, 25};
    const int row_lengths[] = {4, 0};
    const int row_formats[] = {1, 0};
    command("insert", PQexecParams(conn, "INSERT INTO orang VALUES ($1, $2)", 2, row_types, row, row_lengths,
                                   row_formats, 0));
    print("readback", PQexecParams(conn, "SELECT id, nama FROM orang", 0, NULL, NULL, NULL, NULL, 1));

    /* Parameters of no stated type, in text: typed by the column they meet. */
    const char *untyped_row[] = {"10", "Budi"};
    command("untyped insert", PQexecParams(conn, "INSERT INTO orang VALUES ($1, $2)", 2, NULL, untyped_row, NULL,
                                           NULL, 0));
    const char *ten[] = {"10"};
    print("untyped", PQexecParams(conn, "SELECT nama FROM orang WHERE id = $1", 1, NULL, ten, NULL, NULL, 0));
    command("update", PQexecParams(conn, "UPDATE orang SET nama = 'Ani' WHERE id = $1", 1, NULL, ten, NULL, NULL, 0));

    res = PQprepare(conn, "cari", "SELECT id FROM orang WHERE nama = $1", 1, NULL);
    if (PQresultStatus(res) != PGRES_COMMAND_OK) fail("prepare", res);
    PQclear(res);
    for (int i = 0; i < 2; ++i) {
        const char *arg[] = {"Siti; DROP TABLE orang"};
        print("prepared", PQexecPrepared(conn, "cari", 1, arg, NULL, NULL, 0));
    }
    res = PQexecParams(conn, "SELEC broken", 0, NULL, NULL, NULL, NULL, 0);
    printf("error: %s\n", PQresultStatus(res) == PGRES_FATAL_ERROR ? "yes" : "no");
    PQclear(res);
    print("after", PQexec(conn, "SELECT 1"));
    PQfinish(conn);
    return 0;
}
