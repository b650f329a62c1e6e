/*
 * Jovira: Bayesian belief networks and decision networks.
 * The public C interface of libjovira.
 */
#ifndef JOVIRA_H
#define JOVIRA_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(JOVIRA_BUILDING_LIBRARY)
#define JOVIRA_API __attribute__((visibility("default")))
#else
#define JOVIRA_API
#endif

/* ---- Opaque handle types ------------------------------------------------ */
typedef struct Enviro_hv  environ_hv;
typedef struct rept_hv    report_hv;
typedef struct Bnet_bn    net_bn;
typedef struct Bnode_bn   node_bn;
typedef struct BnodesAPI  nodelist_bn;
typedef struct FileSpec_hv stream_hv;
typedef struct RandGen_hv randgen_hv;

/* ---- Environment -------------------------------------------------------- */

/* ---- Errors -------------------------------------------------------------- */

/* ---- Concurrency --------------------------------------------------------- */

/* ---- Special values ------------------------------------------------------ */

/* ---- Random generators --------------------------------------------------- */

/* ---- Streams ------------------------------------------------------------- */

/* ---- Console questions and wording --------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* JOVIRA_H */
