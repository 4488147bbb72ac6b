#pragma once
// Product descriptions of the kind the wholesaler keeps (two words, a size
// and a number), drawn from rng, for the benchmarks' 50,000-row lists.
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

inline QString benchProductDescription(QRandomGenerator& rng)
{
    static const QStringList words = {
        "Tornillo", "Azúcar", "Harina", "Aceite", "Yerba", "Fideos", "Arroz", "Galletitas",
        "Mermelada", "Dulce de leche", "Café", "Té", "Sal", "Pimienta", "Vinagre", "Jabón",
        "Lavandina", "Detergente", "Papel", "Servilletas", "MAZA", "Paquete", "Caja", "Botella",
    };
    static const QStringList sizes = {"x 1 kg", "x 500 g", "x 1 l", "x 12 u.", "3/8", "x 250 cc"};
    return words[rng.bounded(int(words.size()))] + u' ' + words[rng.bounded(int(words.size()))]
        + u' ' + sizes[rng.bounded(int(sizes.size()))] + u' ' + QString::number(rng.bounded(1000));
}
