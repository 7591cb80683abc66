// The lowered intrinsics: every fixed name that the lexer and the parser write
// into the syntax tree in place of syntax without a node of its own, listed
// once.  The parser spells them from here, the interpreter interns the calls
// it recognises from here (KnownSymbols), and the compiler will dispatch on
// the same list.  The `ast` dump shows them exactly as written here.
//
// A row is X(id, "text", Role):
//   Operator  an operator that the lexer hands on as an Identifier token of
//             this text (it has no token kind of its own); the parser lowers it.
//   Call      the callee of a builtin call that a lowering makes
//             (`Expr::make_builtin_call`, `CallExpr::builtin` set), which means
//             the builtin even where a program binds the same name.
//   Name      a name that a lowering writes and a later stage reads: a hidden
//             variable, a map key, an attribute, a pattern name or a prefix.
#pragma once

#include <string_view>

#define TARVO_LOWERED_INTRINSICS(X)                                                                        \
    /* operators the lexer spells as identifiers */                                                          \
    X(op_chan, "__chan_op__", Operator)                /* <-  send (infix), receive (prefix) */             \
    X(op_shl, "__shl__", Operator)                     /* <<  */                                            \
    X(op_shr, "__shr__", Operator)                     /* >>  */                                            \
    X(op_bitxor, "__bitxor__", Operator)               /* ^^  */                                            \
    X(op_bitor, "__bitor__", Operator)                 /* |   also the closure's parameter bars */          \
    X(op_bitnot, "__bitnot__", Operator)               /* ~   */                                            \
    /* operators */                                                                                          \
    X(bit_dan, "_bit_dan", Call)                       /* a & b */                                          \
    X(bit_atau, "_bit_atau", Call)                     /* a | b */                                          \
    X(bit_xor, "_bit_xor", Call)                       /* a ^^ b */                                         \
    X(bit_kiri, "_bit_kiri", Call)                     /* a << b */                                         \
    X(bit_kanan, "_bit_kanan", Call)                   /* a >> b */                                         \
    X(bit_bukan, "_bit_bukan", Call)                   /* ~a */                                             \
    X(apakah_dalam, "_apakah_dalam", Call)             /* a dalam b, a bukan dalam b */                     \
    X(saluran_kirim, "saluran_kirim", Call)            /* ch <- v */                                        \
    X(saluran_terima, "saluran_terima", Call)          /* <-ch */                                           \
    X(saluran_terima_ok, "saluran_terima_ok", Call)    /* v, ok = <-ch */                                   \
    /* pointers, borrows and moves */                                                                        \
    X(deref_baca, "_deref_baca", Call)                 /* *p */                                             \
    X(deref_tulis, "_deref_tulis", Call)               /* *p = v */                                         \
    X(alamat_dari, "_alamat_dari", Call)               /* &ekspresi */                                      \
    X(pinjam_rust, "_pinjam_rust", Call)               /* &x, &mut x */                                     \
    X(pinjam_field_rust, "_pinjam_field_rust", Call)   /* &x.f */                                           \
    X(pindah_rust, "_pindah_rust", Call)               /* pindah x */                                       \
    /* collections and texts */                                                                              \
    X(iris_koleksi, "_iris_koleksi", Call)             /* a[m:n:k] */                                       \
    X(ulang_elemen, "_ulang_elemen", Call)             /* [v; n] */                                         \
    X(tambah, "tambah", Call)                          /* [e untuk x dalam xs] */                           \
    X(ke_teks, "ke_teks", Call)                        /* f"...{e}..." */                                   \
    /* statements and blocks */                                                                              \
    X(cek_guard_cocok, "_cek_guard_cocok", Call)       /* p jika g => body */                               \
    X(daftar_tunda, "_daftar_tunda", Call)             /* tunda body */                                     \
    X(jalan_goroutine, "_jalan_goroutine", Call)       /* jalan body */                                     \
    X(konteks_masuk, "_konteks_masuk", Call)           /* dengan c sebagai n { ... } */                     \
    X(konteks_keluar, "_konteks_keluar", Call)                                                              \
    X(eksekusi_pilih_saluran, "_eksekusi_pilih_saluran", Call)  /* pilih_saluran { ... } */                 \
    X(definisi_union_c, "_definisi_union_c", Call)     /* union U { ... } */                                \
    /* hidden names */                                                                                       \
    X(kwarg_marker, "_tarvo_kwarg", Name)              /* key of a keyword argument's map */                \
    X(kamus_komp, "_kamus_komp", Name)                 /* result of {k: v untuk ...} */                     \
    X(hasil_komp, "_hasil_komp", Name)                 /* result of [e untuk ...] */                        \
    X(sumber_konteks, "_sumber_konteks", Name)         /* the context of `dengan` without `sebagai` */     \
    X(galat_konteks, "_galat_konteks", Name)           /* the error `dengan` passes on */                   \
    X(mod_dari_prefix, "_mod_dari_", Name)             /* + line: the module of `dari M impor ...` */       \
    X(trait_def_prefix, "__trait_def__:", Name)        /* + method names: a trait's default bodies */       \
    X(c_field, "__c_field__", Name)                    /* attribute of a typed struct field */              \
    X(struct_pattern, "__struct__", Name)              /* enum of a struct pattern */                       \
    X(tuple_pattern, "Tuple", Name)                    /* variant of a tuple pattern */                     \
    X(select_kind, "jenis", Name)                      /* keys and kinds of a select case's map */          \
    X(select_channel, "saluran", Name)                                                                      \
    X(select_value, "nilai", Name)                                                                          \
    X(select_action, "aksi", Name)                                                                          \
    X(select_default, "bawaan", Name)                                                                       \
    X(select_timeout, "timeout", Name)                                                                      \
    X(select_receive, "terima", Name)                                                                       \
    X(select_send, "kirim", Name)

namespace tarvo {

// The texts, one constant per row: `intrinsic::deref_tulis` is "_deref_tulis".
namespace intrinsic {
#define TARVO_INTRINSIC_TEXT(id, text, role) inline constexpr std::string_view id = text;
TARVO_LOWERED_INTRINSICS(TARVO_INTRINSIC_TEXT)
#undef TARVO_INTRINSIC_TEXT
}  // namespace intrinsic

}  // namespace tarvo
